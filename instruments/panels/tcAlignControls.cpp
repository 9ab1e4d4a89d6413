/*
 * Builds the panel for the camera, the brightness and the stage, and turns its clicks, keys and
 * typed positions into calls on the attached interfaces. setupOrientation reads from a settings
 * file which stage axis lies along each screen direction, and wires the arrows and position boxes
 * to match. Jogs then run from an arrow through jog() to the stage, while position reports come
 * back through onXYPosition to the boxes, the image frame and the arrows' enabled states. Stage,
 * camera, lighting and image frame come in through setters and may be missing. The frame is best
 * attached before setupOrientation and loadSettings, which pass data to it only while they run.
 */
#include "tcAlignControls.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QSlider>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

#include "tcCamInterface.h"
#include "tcImageFrame.h"
#include "tcLightingIface.h"
#include "tcPlatformData.h"
#include "tnPicture.h"
#include "tnResources.h"
#include "tcXYCtrlInterface.h"
#include "tcXYDebug.h"

namespace
{
// The unchecked state of every button made by lightButton.
const char* const cpGreyLight = ":/Resources/Grey_Light_Icon.svg";

// Returns the widget with its own type, so that creating, naming and assigning fit in one
// expression. The names matter: connectSlotsByName finds the senders of the on_..._clicked slots
// by them.
template <class T>
T* named(T* apWidget, const char* apName)
{
    apWidget->setObjectName(apName);
    return apWidget;
}

// The text "..." shows only if the icon could not be loaded, since a tool button prefers its icon
// by default.
QToolButton* arrowButton(const char* apName, const QString& arTip, const char* apIcon, QWidget* apParent)
{
    auto* lpButton = named(new QToolButton(apParent), apName);
    lpButton->setText("...");
    lpButton->setToolTip(arTip);
    lpButton->setIcon(tnPicture::icon(QString::fromLatin1(apIcon)));
    lpButton->setFixedSize(24, 24);
    // A held mouse button gives one click and so one jog, not a stream of moves.
    lpButton->setAutoRepeat(false);
    return lpButton;
}

// Five decimals resolve 0.00001 mm. The range stays at Qt's default of 0 to 99.99 until
// updatePositionRanges has a stage to ask for its limits.
QDoubleSpinBox* positionBox(const char* apName, const QString& arPrefix, QWidget* apParent)
{
    auto* lpBox = named(new QDoubleSpinBox(apParent), apName);
    lpBox->setPrefix(arPrefix);
    lpBox->setSuffix("mm");
    lpBox->setDecimals(5);
    return lpBox;
}

// A checkable button whose icon follows its state: grey when off, the given colour when on. Qt
// switches the picture by itself, so callers only set the checked state.
QToolButton* lightButton(const char* apName, const QString& arText, const char* apOnIcon, QWidget* apParent)
{
    auto* lpButton = named(new QToolButton(apParent), apName);
    lpButton->setText(arText);
    lpButton->setCheckable(true);
    lpButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QIcon lcIcon;
    lcIcon.addFile(cpGreyLight, QSize(), QIcon::Normal, QIcon::Off);
    lcIcon.addFile(apOnIcon, QSize(), QIcon::Normal, QIcon::On);
    lpButton->setIcon(lcIcon);
    return lpButton;
}
}

// Creates every widget with a parent, so Qt deletes them with the form. It must run before
// connectSlotsByName and before any other use of the ui members.
void Ui_tcAlignControls::setupUi(QWidget* apForm)
{
    apForm->setObjectName("tcAlignControls");
    apForm->setWindowTitle(QObject::tr("Form"));
    apForm->resize(693, 203);
    auto* lpTop = new QGridLayout(apForm);

    // Camera
    groupBoxCamera = named(new QGroupBox(QObject::tr("Camera"), apForm), "groupBoxCamera");
    auto* lpCamLayout = new QGridLayout(groupBoxCamera);
    pushButtonCamControls = named(new QPushButton(QObject::tr("Controls..."), groupBoxCamera), "pushButtonCamControls");
    pushButtonPause = named(new QPushButton(QObject::tr("Pause"), groupBoxCamera), "pushButtonPause");
    pushButtonPause->setCheckable(true);
    groupBox_4 = named(new QGroupBox(QObject::tr("Mirroring"), groupBoxCamera), "groupBox_4");
    auto* lpMirror = new QGridLayout(groupBox_4);
    label_15 = named(new QLabel(QObject::tr("Horizontal"), groupBox_4), "label_15");
    mirrorHorizPB = named(new QPushButton("...", groupBox_4), "mirrorHorizPB");
    mirrorHorizPB->setCheckable(true);
    mirrorHorizPB->setToolTip(QObject::tr("Toggle horizontal mirroring"));
    mirrorHorizPB->setIcon(tnPicture::icon(QStringLiteral(":/Resources/shape_flip_horizontal.png")));
    label_16 = named(new QLabel(QObject::tr("Vertical"), groupBox_4), "label_16");
    mirrorVertPB = named(new QPushButton("...", groupBox_4), "mirrorVertPB");
    mirrorVertPB->setCheckable(true);
    mirrorVertPB->setToolTip(QObject::tr("Toggle vertical mirroring"));
    mirrorVertPB->setIcon(tnPicture::icon(QStringLiteral(":/Resources/shape_flip_vertical.png")));
    lpMirror->addWidget(label_15, 0, 0);
    lpMirror->addWidget(mirrorHorizPB, 0, 1);
    lpMirror->addWidget(label_16, 1, 0);
    lpMirror->addWidget(mirrorVertPB, 1, 1);
    groupBoxCamFake = named(new QGroupBox(QObject::tr("Img test"), groupBoxCamera), "groupBoxCamFake");
    // An unchecked group box disables its children, so the load button can be used only while the
    // test image is switched on.
    groupBoxCamFake->setCheckable(true);
    groupBoxCamFake->setChecked(false);
    pushButtonLoadImage = named(new QPushButton(QObject::tr("Load image"), groupBoxCamFake), "pushButtonLoadImage");
    (new QVBoxLayout(groupBoxCamFake))->addWidget(pushButtonLoadImage);
    // The buttons above the mirroring, so that the panel fits beside the pages on a small screen.
    lpCamLayout->addWidget(pushButtonCamControls, 0, 0);
    lpCamLayout->addWidget(pushButtonPause, 0, 1);
    lpCamLayout->addWidget(groupBox_4, 1, 0, 1, 2);
    lpCamLayout->addWidget(groupBoxCamFake, 2, 0, 1, 2);
    lpTop->addWidget(groupBoxCamera, 0, 0);
    lpTop->addItem(new QSpacerItem(10, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 1);

    // Brightness
    groupBox_brightness = named(new QGroupBox(QObject::tr("Brightness"), apForm), "groupBox_brightness");
    auto* lpBright = new QGridLayout(groupBox_brightness);
    toolButton_brightnessUp = named(new QToolButton(groupBox_brightness), "toolButton_brightnessUp");
    toolButton_brightnessUp->setText("...");
    toolButton_brightnessUp->setArrowType(Qt::UpArrow);
    toolButton_brightnessDn = named(new QToolButton(groupBox_brightness), "toolButton_brightnessDn");
    toolButton_brightnessDn->setText("...");
    toolButton_brightnessDn->setArrowType(Qt::DownArrow);
    verticalSlider_brightness = named(new QSlider(Qt::Vertical, groupBox_brightness), "verticalSlider_brightness");
    // The slider counts whole percent, while the lighting interface counts tenths of a percent;
    // setBrightness and the slider's slot convert between the two.
    verticalSlider_brightness->setRange(0, 100);
    verticalSlider_brightness->setSingleStep(1);
    lineEdit_brightness = named(new QLineEdit(groupBox_brightness), "lineEdit_brightness");
    lineEdit_brightness->setReadOnly(true);
    // 50 pixels, or what "100.0%" needs in the current font
    lineEdit_brightness->setFixedWidth(qMax(50, lineEdit_brightness->fontMetrics().horizontalAdvance("100.0%") + 12));
    lineEdit_brightness->setAlignment(Qt::AlignCenter);
    lpBright->addWidget(toolButton_brightnessUp, 0, 0);
    lpBright->addWidget(verticalSlider_brightness, 0, 1, 3, 1);
    lpBright->addWidget(toolButton_brightnessDn, 2, 0);
    lpBright->addWidget(lineEdit_brightness, 3, 0, 1, 2);
    lpTop->addWidget(groupBox_brightness, 0, 2);
    lpTop->addItem(new QSpacerItem(10, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 3);

    // Alignment
    groupBoxAlignment = named(new QGroupBox(QObject::tr("Alignment"), apForm), "groupBoxAlignment");
    auto* lpAlign = new QGridLayout(groupBoxAlignment);
    widgetXYControls = named(new QWidget(groupBoxAlignment), "widgetXYControls");
    auto* lpCross = new QGridLayout(widgetXYControls);
    lpCross->setContentsMargins(0, 0, 0, 0);
    toolButtonUp = arrowButton("toolButtonUp", QObject::tr("Move the platform up (+Y) "), ":/Resources/up-arrow.svg", widgetXYControls);
    toolButtonLeft = arrowButton("toolButtonLeft", QObject::tr("Move the platform left (-X) "), ":/Resources/left-arrow.svg", widgetXYControls);
    toolButtonHome = arrowButton("toolButtonHome", QObject::tr("Move the platform to home position"), ":/Resources/home.png", widgetXYControls);
    toolButtonRight = arrowButton("toolButtonRight", QObject::tr("Move the platform right (+X) "), ":/Resources/right-arrow.svg", widgetXYControls);
    toolButtonDown = arrowButton("toolButtonDown", QObject::tr("Move the platform down (-Y) "), ":/Resources/down-arrow.svg", widgetXYControls);
    lpCross->addWidget(toolButtonUp, 0, 1);
    lpCross->addWidget(toolButtonLeft, 1, 0);
    lpCross->addWidget(toolButtonHome, 1, 1);
    lpCross->addWidget(toolButtonRight, 1, 2);
    lpCross->addWidget(toolButtonDown, 2, 1);
    doubleSpinBoxMmPS = named(new QDoubleSpinBox(groupBoxAlignment), "doubleSpinBoxMmPS");
    // The decimals come before the range: with the default two decimals, the minimum of 0.00001
    // would be rounded to 0 and a step of no length would be allowed.
    doubleSpinBoxMmPS->setDecimals(5);
    doubleSpinBoxMmPS->setRange(0.00001, 10.0);
    doubleSpinBoxMmPS->setSingleStep(0.001);
    doubleSpinBoxMmPS->setSuffix(QObject::tr(" mm/step"));
    doubleSpinBoxMmPS->setFocusPolicy(Qt::StrongFocus);
    pushButtonLocateCenter = named(new QPushButton(QObject::tr("Locate to Center"), groupBoxAlignment), "pushButtonLocateCenter");
    pushButtonLocateCenter->setToolTip(QObject::tr("Have the system locate the center of the lens"));
    doubleSpinBoxXPos = positionBox("doubleSpinBoxXPos", QObject::tr("X="), groupBoxAlignment);
    doubleSpinBoxYPos = positionBox("doubleSpinBoxYPos", QObject::tr("Y="), groupBoxAlignment);
    pushButtonXYDebug = named(new QPushButton(QObject::tr("XY Debug"), groupBoxAlignment), "pushButtonXYDebug");
    toolButtonAlignOn = lightButton("toolButtonAlignOn", QObject::tr("Align Beam"), ":/Resources/Blue_Light_Icon.svg", groupBoxAlignment);
    toolButtonLaserOn = lightButton("toolButtonLaserOn", QObject::tr("Laser On"), ":/Resources/Red_Light_Icon.svg", groupBoxAlignment);
    // Two columns: the cross beside the step and the positions, the buttons below.
    lpAlign->addWidget(widgetXYControls, 0, 0, 3, 1);
    lpAlign->addWidget(doubleSpinBoxMmPS, 0, 1);
    lpAlign->addWidget(doubleSpinBoxXPos, 1, 1);
    lpAlign->addWidget(doubleSpinBoxYPos, 2, 1);
    lpAlign->addWidget(toolButtonAlignOn, 3, 0);
    lpAlign->addWidget(toolButtonLaserOn, 3, 1);
    lpAlign->addWidget(pushButtonLocateCenter, 4, 0);
    lpAlign->addWidget(pushButtonXYDebug, 4, 1);
    lpTop->addWidget(groupBoxAlignment, 0, 4);
}

// The camera group stays disabled until setCamera gets a camera, and the arrow cross until
// setupOrientation has found a usable orientation. The panel starts in non-expert mode.
tcAlignControls::tcAlignControls(QWidget* apParent)
    : QWidget(apParent)
    , tcDebugSource("alignctl")
{
    // Comes before setupUi, which loads its icons from :/Resources paths.
    tnResources::initialize();
    ui.setupUi(this);
    // Connects the slots named on_<object>_<signal>, so renaming a widget or such a slot breaks
    // its connection without a compile error. Slots with other names are connected by hand below.
    QMetaObject::connectSlotsByName(this);
    ui.verticalSlider_brightness->setRange(0, 100);
    connect(ui.toolButton_brightnessUp, &QToolButton::clicked, this, &tcAlignControls::slot_toolButton_brightnessUp);
    connect(ui.toolButton_brightnessDn, &QToolButton::clicked, this, &tcAlignControls::slot_toolButton_brightnessDn);
    connect(ui.verticalSlider_brightness, &QSlider::valueChanged, this, &tcAlignControls::slot_verticalSlider_brightness_valueChanged);
    connect(ui.toolButtonAlignOn, &QToolButton::clicked, this, &tcAlignControls::EnableAlignment);
    connect(ui.toolButtonLaserOn, &QToolButton::clicked, this, &tcAlignControls::EnableSLED);
    connect(ui.toolButtonHome, &QToolButton::clicked, this, &tcAlignControls::goHome);
    ui.groupBoxCamera->setEnabled(false);
    ui.widgetXYControls->setEnabled(false);
    setExpert(false);
}

tcAlignControls::~tcAlignControls() = default;

// The position boxes take the new stage's travel at once. With null they keep their present
// ranges, and jogs and typed positions do nothing.
void tcAlignControls::setXYInterface(tcXYCtrlInterface* apXY)
{
    mpXY = apXY;
    updatePositionRanges();
}

// The frame gets its scale, calibration and axis directions in setupOrientation; one attached
// later waits for the next call of it.
void tcAlignControls::setImageFrame(tcImageFrame* apFrame)
{
    mpFrame = apFrame;
}

// Null is allowed and disables the whole camera group.
void tcAlignControls::setCamera(tcCamInterface* apCamera)
{
    mpCamera = apCamera;
    ui.groupBoxCamera->setEnabled(mpCamera != nullptr);
    // One connection however often a camera is attached (a lambda cannot be made unique).
    disconnect(mcCamControlsConnection);
    // The lambda reads mpCamera and mbExpert at the time of the click, so it follows later changes
    // of either. If the camera refuses to show its controls, the reason goes out through
    // sig_flashError.
    mcCamControlsConnection = connect(ui.pushButtonCamControls, &QPushButton::clicked, this, [this] {
        // The camera's attributes are an expert's business.
        QString lcWhyNot;
        if (mpCamera && mbExpert && !mpCamera->showControls(nullptr, mbExpert, &lcWhyNot))
            emit sig_flashError(lcWhyNot);
    });
}

// Slider moves reach the lighting through the signal, the two brightness arrows call it directly.
// The unique connection keeps a second call with the same object from delivering each slider move
// twice.
void tcAlignControls::setLightingInterface(tcLightingIface* apLighting)
{
    mpLighting = apLighting;
    if (mpLighting)
        connect(this, &tcAlignControls::sig_lightingCtrlBrightness_set, mpLighting,
                &tcLightingIface::slot_lightingCtrlBrightness_set, Qt::UniqueConnection);
}

// anBrightness is in tenths of a percent, and the slider takes the nearest whole percent. For
// example 755 shows as "75.5%", and (755 + 5.0) / 10 puts the slider at 76; 754 gives 75.9, cut to
// 75.
void tcAlignControls::setBrightness(bool abVisible, int anBrightness)
{
    ui.groupBox_brightness->setVisible(abVisible);
    ui.lineEdit_brightness->setText(QString("%1%").arg(anBrightness / 10.0));
    // Without the block, the rounded slider value would go back to the lighting as a new setting:
    // 755 would become 760.
    const QSignalBlocker lcBlock(ui.verticalSlider_brightness);
    ui.verticalSlider_brightness->setValue(int((anBrightness + 5.0) / 10));
}

// Shows or hides the expert's widgets. The test image is switched off before its box is hidden,
// because a hidden but checked box would keep isLiveImageEnabled false with nothing on the panel
// to change it.
void tcAlignControls::setExpert(bool abExpert)
{
    mbExpert = abExpert;
    ui.pushButtonXYDebug->setVisible(abExpert);
    if (!abExpert)
        ui.groupBoxCamFake->setChecked(false);
    ui.groupBoxCamFake->setVisible(abExpert);
    ui.pushButtonCamControls->setVisible(abExpert);
    ui.groupBox_brightness->setVisible(abExpert);
    // Besides the visibility, this refreshes the shown value from the lighting.
    if (mpLighting)
        setBrightness(abExpert, mpLighting->brightness());
}

// Connects an arrow to the slot of one stage direction and records it twice: the connection, so
// that setupOrientation can cut it later, and the pair, so that updateJogButtons knows which limit
// applies to the arrow.
void tcAlignControls::wire(QToolButton* apButton, teJog aeJog)
{
    void (tcAlignControls::*lpSlot)() = nullptr;
    switch (aeJog) {
    case eJogXMinus: lpSlot = &tcAlignControls::jogXYLeft; break;
    case eJogXPlus: lpSlot = &tcAlignControls::jogXYRight; break;
    case eJogYMinus: lpSlot = &tcAlignControls::jogXYDown; break;
    case eJogYPlus: lpSlot = &tcAlignControls::jogXYUp; break;
    default: return;
    }
    mvWiring << connect(apButton, &QToolButton::clicked, this, lpSlot, Qt::UniqueConnection);
    mvButtonJogs << qMakePair(apButton, aeJog);
}

// Reads hAxis and vAxis, where 1 means stage X, 2 means stage Y and a minus sign reverses the
// direction. May be called again with another file. Returns false, after a message box, when
// either value is none of these; the arrows then stay disabled.
bool tcAlignControls::setupOrientation(const QString& arXyMappingFile)
{
    // These defaults serve for a file with an error status as well as for missing keys. A value
    // that is not a number becomes 0 and is refused below.
    int lnHAxis = 1;
    int lnVAxis = 2;
    tpSettings lpMapping = getSettings(arXyMappingFile);
    if (lpMapping->status() == QSettings::NoError) {
        lnHAxis = lpMapping->value("hAxis", 1).toInt();
        lnVAxis = lpMapping->value("vAxis", 2).toInt();
    }

    // The old wiring goes first; otherwise an arrow that changes its direction would jog both the
    // old and the new way on one click.
    for (const QMetaObject::Connection& lcConnection : mvWiring)
        disconnect(lcConnection);
    mvWiring.clear();
    mvButtonJogs.clear();
    ui.widgetXYControls->setEnabled(false);
    mbOriented = false;
    // Each row holds the factors for stage X and stage Y, then the direction sign. If the
    // orientation is refused, the zero factors stay and mapPosition returns (0, 0).
    for (double* lpRow : { mvHorizontal, mvVertical }) {
        lpRow[0] = 0.0;
        lpRow[1] = 0.0;
        lpRow[2] = 1.0;
    }

    const bool lbKnown = (std::abs(lnHAxis) == 1 || std::abs(lnHAxis) == 2)
                      && (std::abs(lnVAxis) == 1 || std::abs(lnVAxis) == 2);
    if (lbKnown) {
        const double lnHSign = lnHAxis > 0 ? 1.0 : -1.0;
        const double lnVSign = lnVAxis > 0 ? 1.0 : -1.0;
        // Stage X follows the horizontal row, stage Y the vertical one.
        mvHorizontal[std::abs(lnHAxis) - 1] = 1.0;
        mvHorizontal[2] = lnHSign;
        mvVertical[std::abs(lnVAxis) - 1] = 1.0;
        mvVertical[2] = lnVSign;

        // Example with hAxis -2 and vAxis 1: stage X lies on the vertical arrows, Up being minus
        // and Down plus, and is typed in the Y box; stage Y lies on Left (minus) and Right (plus)
        // and is typed in the X box.
        const bool lbHOnX = std::abs(lnHAxis) == 1;
        QToolButton* lpXMinus = lbHOnX ? (lnHSign > 0 ? ui.toolButtonLeft : ui.toolButtonRight)
                                       : (lnHSign > 0 ? ui.toolButtonDown : ui.toolButtonUp);
        QToolButton* lpXPlus = lbHOnX ? (lnHSign > 0 ? ui.toolButtonRight : ui.toolButtonLeft)
                                      : (lnHSign > 0 ? ui.toolButtonUp : ui.toolButtonDown);
        QDoubleSpinBox* lpXBox = lbHOnX ? ui.doubleSpinBoxXPos : ui.doubleSpinBoxYPos;
        const bool lbVOnY = std::abs(lnVAxis) == 2;
        QToolButton* lpYMinus = lbVOnY ? (lnVSign > 0 ? ui.toolButtonDown : ui.toolButtonUp)
                                       : (lnVSign > 0 ? ui.toolButtonLeft : ui.toolButtonRight);
        QToolButton* lpYPlus = lbVOnY ? (lnVSign > 0 ? ui.toolButtonUp : ui.toolButtonDown)
                                      : (lnVSign > 0 ? ui.toolButtonRight : ui.toolButtonLeft);
        QDoubleSpinBox* lpYBox = lbVOnY ? ui.doubleSpinBoxYPos : ui.doubleSpinBoxXPos;

        ui.widgetXYControls->setEnabled(true);
        wire(lpXMinus, eJogXMinus);
        wire(lpXPlus, eJogXPlus);
        wire(lpYMinus, eJogYMinus);
        wire(lpYPlus, eJogYPlus);
        // editingFinished comes on Enter or loss of focus, not when a value is set by code. So
        // position reports written into the box start no move, and neither does each typed digit.
        mvWiring << connect(lpXBox, &QDoubleSpinBox::editingFinished, this, &tcAlignControls::onXPosChanged, Qt::UniqueConnection);
        mvWiring << connect(lpYBox, &QDoubleSpinBox::editingFinished, this, &tcAlignControls::onYPosChanged, Qt::UniqueConnection);
        // updatePositionRanges depends on these two flags, so they are set before it is called
        // below.
        mbXBoxMovesStageX = lpXBox == ui.doubleSpinBoxXPos;
        mbYBoxMovesStageY = lpYBox == ui.doubleSpinBoxYPos;
        // Must be set before updateJogButtons, which returns at once while it is false.
        mbOriented = true;
        QUOR_DEBUG(1) << "U=" << lpYPlus->objectName() << "D=" << lpYMinus->objectName();
        QUOR_DEBUG(1) << "L=" << lpXMinus->objectName() << "R=" << lpXPlus->objectName();
        QUOR_DEBUG(1) << "H mult:" << mvHorizontal[0] << mvHorizontal[1] << mvHorizontal[2];
        QUOR_DEBUG(1) << "V mult:" << mvVertical[0] << mvVertical[1] << mvVertical[2];
        updatePositionRanges();
        updateJogButtons();
    } else {
        qWarning() << "tcAlignControls::setupOrientation: unusable orientation hAxis" << lnHAxis << "vAxis" << lnVAxis;
        QMessageBox::critical(parentWidget(), QApplication::applicationDisplayName(),
                              "Configuration error.. unable to\ndetermine XY controller orientation!", QMessageBox::Ok);
    }

    // Runs for a refused orientation too: the frame still gets its scale and calibration, with
    // both direction signs at 1. The calibration is read from the same file as the axes.
    if (mpFrame) {
        mpFrame->setPixelPerMm(tcPlatformData::instance()->pixelsPerMm());
        mpFrame->readCalibrationSettings(lpMapping);
        mpFrame->setAxisDirections(mvHorizontal[2], mvVertical[2]);
    }
    return lbKnown;
}

// A typed position stays within the travel of the stage axis the box drives.
void tcAlignControls::updatePositionRanges()
{
    if (!mpXY)
        return;
    // The boxes may be swapped against the stage, so each takes the limit of the axis it moves.
    const double lnXBoxLimit = mbXBoxMovesStageX ? mpXY->xLimit() : mpXY->yLimit();
    const double lnYBoxLimit = mbYBoxMovesStageY ? mpXY->yLimit() : mpXY->xLimit();
    // Compared first because this runs with every position report, and the travel rarely differs
    // from the last time.
    if (ui.doubleSpinBoxXPos->maximum() != lnXBoxLimit)
        ui.doubleSpinBoxXPos->setRange(0.0, lnXBoxLimit);
    if (ui.doubleSpinBoxYPos->maximum() != lnYBoxLimit)
        ui.doubleSpinBoxYPos->setRange(0.0, lnYBoxLimit);
}

// Turns a stage position into panel coordinates by swapping the axes where needed. With hAxis -2
// and vAxis 1, stage (3, 7) becomes panel (7, 3). The direction signs are not applied here; they
// act on the choice of arrows and in the image frame.
QPointF tcAlignControls::mapPosition(QPointF acPos) const
{
    return QPointF(acPos.x() * mvHorizontal[0] + acPos.y() * mvHorizontal[1],
                   acPos.x() * mvVertical[0] + acPos.y() * mvVertical[1]);
}

// Takes a position in stage coordinates and returns it in panel coordinates, after bringing boxes,
// frame and arrows up to date.
QPointF tcAlignControls::onXYPosition(QPointF anPos)
{
    const QPointF lcPanel = mapPosition(anPos);
    // Comes before the values are set, because a spin box cuts a value to its current range.
    updatePositionRanges();
    // A box with the focus is left alone, so that a report does not overwrite what the user is
    // typing.
    if (!ui.doubleSpinBoxXPos->hasFocus())
        ui.doubleSpinBoxXPos->setValue(lcPanel.x());
    if (!ui.doubleSpinBoxYPos->hasFocus())
        ui.doubleSpinBoxYPos->setValue(lcPanel.y());
    if (mpFrame) {
        mpFrame->setXYPosition(lcPanel);
        mpFrame->update();
    }
    updateJogButtons();
    return lcPanel;
}

// The travel runs from 0 to the axis limit, and a jog counts as possible while the stage has not
// reached the end in that direction. Without a stage no jog is possible.
bool tcAlignControls::jogMoves(teJog aeJog) const
{
    if (!mpXY)
        return false;
    switch (aeJog) {
    case eJogXMinus: return mpXY->xPos() > 0;
    case eJogXPlus: return mpXY->xLimit() > mpXY->xPos();
    case eJogYMinus: return mpXY->yPos() > 0;
    case eJogYPlus: return mpXY->yLimit() > mpXY->yPos();
    default: return false;
    }
}

// Each arrow is enabled exactly when the jog wired to it would move the stage.
void tcAlignControls::updateJogButtons()
{
    if (!mbOriented || !mpXY)
        return;
    for (const auto& lrPair : qAsConst(mvButtonJogs))
        lrPair.first->setEnabled(jogMoves(lrPair.second));
}

// Always positive, as the direction is passed to the stage separately. A step of 0.1 mm gives 0.1,
// or 0.5 with the multiplier of 5 that Ctrl sets.
float tcAlignControls::jogDistance() const
{
    return float(ui.doubleSpinBoxMmPS->value() * mnJogMultiplier);
}

void tcAlignControls::jog(teJog aeJog)
{
    // Checked again here, since an arrow's enabled state is only as fresh as its last update and
    // the stage may have reached its limit since then.
    if (!jogMoves(aeJog))
        return;
    switch (aeJog) {
    case eJogXMinus: mpXY->move(tcXYCtrlInterface::eXMinus, jogDistance()); break;
    case eJogXPlus: mpXY->move(tcXYCtrlInterface::eXPlus, jogDistance()); break;
    case eJogYMinus: mpXY->move(tcXYCtrlInterface::eYMinus, jogDistance()); break;
    case eJogYPlus: mpXY->move(tcXYCtrlInterface::eYPlus, jogDistance()); break;
    default: break;
    }
}

// These names mean stage directions, not arrows: Up is stage Y plus, whichever arrow
// setupOrientation has wired to it.
void tcAlignControls::jogXYUp() { jog(eJogYPlus); }
void tcAlignControls::jogXYDown() { jog(eJogYMinus); }
void tcAlignControls::jogXYLeft() { jog(eJogXMinus); }
void tcAlignControls::jogXYRight() { jog(eJogXPlus); }

void tcAlignControls::goHome()
{
    if (QMessageBox::question(this, QApplication::applicationDisplayName(), "Move to Home Position?",
                              QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // Without an image frame to supply the home position, (12, 12) is used.
    const QPointF lcTarget = mpFrame ? mpFrame->homePosition() : QPointF(12.0, 12.0);
    if (mpXY)
        mpXY->moveTo(lcTarget);
}

// Moves stage X, though the box may be the one labelled Y. The sender tells which box was edited,
// so the slot does nothing when called directly rather than through a signal.
void tcAlignControls::onXPosChanged()
{
    auto* lpBox = qobject_cast<QDoubleSpinBox*>(sender());
    if (!lpBox || !mpXY)
        return;
    // The box's range can be older than the stage's present limits, so the value is bounded again.
    const double lnValue = qBound(0.0, lpBox->value(), mpXY->xLimit());
    QUOR_DEBUG(1) << "tcAlignControls::onXPosChanged" << "Moving X to " << lnValue;
    mpXY->moveXToPos(float(lnValue));
}

// The counterpart for stage Y, with the same dependence on the sender.
void tcAlignControls::onYPosChanged()
{
    auto* lpBox = qobject_cast<QDoubleSpinBox*>(sender());
    if (!lpBox || !mpXY)
        return;
    const double lnValue = qBound(0.0, lpBox->value(), mpXY->yLimit());
    QUOR_DEBUG(1) << "tcAlignControls::onYPosChanged" << "Moving Y to " << lnValue;
    mpXY->moveYToPos(float(lnValue));
}

// Arrow keys click the arrow of the same screen direction, so they follow its wiring and do
// nothing while it is disabled. Repeats from a held key are dropped: one press is one jog.
void tcAlignControls::keyPressEvent(QKeyEvent* apEvent)
{
    if (apEvent->isAutoRepeat())
        return;
    // Set before the click, because animateClick releases the button a moment later and
    // jogDistance reads the multiplier only then.
    mnJogMultiplier = apEvent->modifiers().testFlag(Qt::ControlModifier) ? 5 : 1;
    QToolButton* lpButton = nullptr;
    switch (apEvent->key()) {
    case Qt::Key_Left: lpButton = ui.toolButtonLeft; break;
    case Qt::Key_Up: lpButton = ui.toolButtonUp; break;
    case Qt::Key_Right: lpButton = ui.toolButtonRight; break;
    case Qt::Key_Down: lpButton = ui.toolButtonDown; break;
    default: break;
    }
    QUOR_DEBUG(1) << "event->key()=" << apEvent->key() << apEvent->text() << "p_btn=" << lpButton;
    if (lpButton)
        lpButton->animateClick(1);
}

void tcAlignControls::on_pushButtonXYDebug_clicked()
{
    // The raw command console is for experts only.
    if (!mbExpert || !mpXY)
        return;
    // Without a parent the console is a window of its own, so nothing else would delete it; the
    // attribute frees it when it is closed. Each click opens another one.
    auto* lpConsole = new tcXYDebug(mpXY, nullptr);
    lpConsole->setAttribute(Qt::WA_DeleteOnClose);
    lpConsole->show();
    lpConsole->raise();
}

void tcAlignControls::on_mirrorHorizPB_clicked(bool abOn)
{
    if (mpCamera)
        mpCamera->setFlipX(abOn);
}

void tcAlignControls::on_mirrorVertPB_clicked(bool abOn)
{
    if (mpCamera)
        mpCamera->setFlipY(abOn);
}

void tcAlignControls::on_pushButtonLocateCenter_clicked(bool)
{
    if (mpFrame)
        mpFrame->locateCenter();
}

void tcAlignControls::slot_toolButton_brightnessUp()
{
    if (mpLighting)
        mpLighting->stepBrightness(true);
}

void tcAlignControls::slot_toolButton_brightnessDn()
{
    if (mpLighting)
        mpLighting->stepBrightness(false);
}

// The slider's whole percent becomes tenths, for example 76 becomes 760. setBrightness blocks this
// signal, so its own updates do not end up here.
void tcAlignControls::slot_verticalSlider_brightness_valueChanged(int n)
{
    emit sig_lightingCtrlBrightness_set(n * 10);
}

// Runs for connecting and disconnecting alike: the old picture is cleared either way, unless the
// test image is in use.
void tcAlignControls::onCameraConnected(bool abConnected)
{
    if (mpFrame && !ui.groupBoxCamFake->isChecked()) {
        if (mpFrame->label())
            mpFrame->label()->setText(tr("Alignment Image"));
        mpFrame->setImage(QImage(), QString());
    }
    if (abConnected && mpCamera) {
        // The buttons take over the camera's own mirroring. setChecked does not emit clicked, so
        // the mirror slots do not write the values back.
        ui.mirrorHorizPB->setChecked(mpCamera->flipX());
        ui.mirrorVertPB->setChecked(mpCamera->flipY());
    }
}

// The light buttons show what the scan reports, whatever was clicked before: bit 5 of the status
// is the alignment beam, bit 4 the laser. A status of 0x30 lights both, 0x10 only the laser. As
// setChecked emits no clicked signal, no command is sent back.
void tcAlignControls::onOtgData(tpDataOtg apData)
{
    if (!apData)
        return;
    ui.toolButtonAlignOn->setChecked((apData->status & (1u << 5)) != 0);
    ui.toolButtonLaserOn->setChecked((apData->status & (1u << 4)) != 0);
}

// Camera pictures are wanted only while neither the test image nor the pause is switched on.
bool tcAlignControls::isLiveImageEnabled() const
{
    return !ui.groupBoxCamFake->isChecked() && !ui.pushButtonPause->isChecked();
}

// Panel coordinates as the boxes hold them: bounded by their ranges and rounded to five decimals,
// and not the stage's own axes when these are swapped.
QPointF tcAlignControls::position() const
{
    return QPointF(ui.doubleSpinBoxXPos->value(), ui.doubleSpinBoxYPos->value());
}

// Null means the default settings. A stored step outside the box's range of 0.00001 to 10 is cut
// to it. The stored test image appears only if a frame is already attached.
void tcAlignControls::loadSettings(tpSettings apSettings)
{
    if (!apSettings)
        apSettings = getSettings();
    ui.doubleSpinBoxMmPS->setValue(apSettings->value("jogStep", 0.1).toDouble());
    apSettings->beginGroup("FakeImageGroup");
    ui.groupBoxCamFake->setChecked(apSettings->value("FakeImageChecked", false).toBool());
    const QString lcPath = apSettings->value("FakeImagePath", QString()).toString();
    apSettings->endGroup();
    if (lcPath.isEmpty())
        return;
    if (!mcTestImage.load(lcPath))
        qWarning() << "tcAlignControls::loadSettings: cannot load the test image" << lcPath;
    if (ui.groupBoxCamFake->isChecked() && mpFrame) {
        mpFrame->clearCircles();
        // The frame gets its own copy, so neither side can change the other's pixels.
        mpFrame->setImage(mcTestImage.copy(), lcPath);
    }
}

// Writes under the keys loadSettings reads. The group must be closed before jogStep, which lies
// outside it, and before the camera stores its own values.
void tcAlignControls::saveSettings(tpSettings apSettings)
{
    if (!apSettings)
        apSettings = getSettings();
    apSettings->beginGroup("FakeImageGroup");
    apSettings->setValue("FakeImageChecked", ui.groupBoxCamFake->isChecked());
    apSettings->endGroup();
    apSettings->setValue("jogStep", ui.doubleSpinBoxMmPS->value());
    if (mpCamera)
        mpCamera->saveSettings(apSettings);
}

void tcAlignControls::resizeEvent(QResizeEvent* apEvent)
{
    QWidget::resizeEvent(apEvent);
    // A narrow panel gives up the camera group to leave room for the rest: it is hidden at 400
    // pixels and shown again from 401.
    ui.groupBoxCamera->setVisible(apEvent->size().width() > 400);
}
