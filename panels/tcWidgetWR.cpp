/*
 * Runs the panel on which an operator opens a work request, describes the lens and cuvette, and
 * starts a measurement. Opening goes through a name check and folder creation to
 * openWorkRequest(), then setWorkRequestOpened() unlocks the inputs; closing offers a report,
 * saves unreported records and locks the panel again through clearWorkRequest(). slot_start()
 * passes its checks in a fixed order and then emits sig_startMeasurement(), so the run itself
 * happens in whatever is connected to that signal. The open request is held in mpWorkRequest,
 * which is null while none is open, and measured lens numbers are remembered per lot to refuse
 * repeats. The combo boxes carry the lens and cuvette objects as item data, so the getters read
 * the current choice straight from the widgets.
 */
#include "tcWidgetWR.h"

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QStandardPaths>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>

#include "tcFilenameValidator.h"
#include "tcInputDialog.h"
#include "tcListDialog.h"
#include "tcSelectCuvetteDlg.h"
#include "tcWorkRequest.h"
#include "tcWorkRequestPaths.h"
#include "tnFonts.h"
#include "tnTextFit.h"

namespace
{
    // Shown as the single entry of a type list whose file cannot be used. The entry is added
    // without item data, so the getters return a null type for it.
    const char* const cpConfigurationNeeded = "Configuration Needed";

    QLineEdit* makeLineEdit(QWidget* apParent, const char* apName, const QString& arPlaceholder, const QString& arTip = QString())
    {
        QLineEdit* lpEdit = new QLineEdit(apParent);
        lpEdit->setObjectName(QString::fromLatin1(apName));
        lpEdit->setPlaceholderText(arPlaceholder);
        lpEdit->setToolTip(arTip);
        return lpEdit;
    }

    // The buddy is passed to the constructor helper, so the input widget has to exist before its
    // label is made.
    QLabel* makeLabel(QWidget* apParent, const char* apName, const QString& arText, QWidget* apBuddy)
    {
        QLabel* lpLabel = new QLabel(arText, apParent);
        lpLabel->setObjectName(QString::fromLatin1(apName));
        lpLabel->setBuddy(apBuddy);
        return lpLabel;
    }

    // A key that is absent and a key with an empty value both give an empty string, so callers
    // need one test for "not configured".
    QString settingText(const char* apKey)
    {
        return getSettings()->value(QString::fromLatin1(apKey), QString()).toString();
    }
}

// buildForm() creates the widgets, so it has to run before the lines that set their state or
// connect them. The data type list is still empty afterwards; clearWorkRequest() is what fills it.
tcWidgetWR::tcWidgetWR(QWidget* apParent, tcCalcEngine* apEngine)
    : QWidget(apParent), mnAppMode(0), mpWorkRequest(nullptr), mpEngine(apEngine), mpLotCompleter(nullptr)
{
    qRegisterMetaType<tpLensType>("tpLensType");
    qRegisterMetaType<tpCuvetteType>("tpCuvetteType");
    tnSystem::registerMetaTypes();
    buildForm();
    mpComments->setClearButtonEnabled(true);
    mpWR->setEnabled(false);
    mpOperator->setEnabled(false);
    mpOperator->setText(loginName());
    connect(mpNew, &QPushButton::clicked, this, &tcWidgetWR::slot_newWorkRequest);
    connect(mpOpen, &QPushButton::clicked, this, &tcWidgetWR::slot_openWorkRequest);
    connect(mpReport, &QPushButton::clicked, this, &tcWidgetWR::slot_generateReport);
    connect(mpClose, &QPushButton::clicked, this, &tcWidgetWR::slot_closeWorkRequest);
    // activated() fires for a choice made by the operator and not for changes made in code.
    // Reloading a list or selecting an item in confirmCuvette() therefore emits no type-changed
    // signal.
    connect(mpCuvette, QOverload<int>::of(&QComboBox::activated), this, &tcWidgetWR::slot_cuvetteComboChanged);
    connect(mpLensType, QOverload<int>::of(&QComboBox::activated), this, &tcWidgetWR::slot_lensTypeComboChanged);
}

// The work request is created without a parent object, so the panel has to delete it; deleting
// null is harmless when none is open.
tcWidgetWR::~tcWidgetWR()
{
    delete mpWorkRequest;
}

// Takes the first non-empty variable in the listed order and asks the account database only when
// all three are empty. With USERNAME unset and USER set to "lab", the result is "lab" and LOGNAME
// is not read.
QString tcWidgetWR::loginName()
{
    for (const char* lpVariable : { "USERNAME", "USER", "LOGNAME" })
    {
        const QString lcName = qEnvironmentVariable(lpVariable);
        if (!lcName.isEmpty())
            return lcName;
    }
    // getpwuid() returns null when the user id has no account entry, and its result lies in
    // storage that later calls may overwrite, so the name is copied into a QString at once. An
    // empty result later counts as a missing operator name in missingStartItems().
    const struct passwd* lpAccount = getpwuid(geteuid());
    return lpAccount && lpAccount->pw_name ? QString::fromLocal8Bit(lpAccount->pw_name) : QString();
}

void tcWidgetWR::buildForm()
{
    setWindowTitle(tr("Work Request"));
    QGridLayout* lpGrid = new QGridLayout(this);
    lpGrid->addWidget(buildWorkRequestGroup(), 0, 0);
    lpGrid->addWidget(buildInputGroup(), 1, 0);
    mpGroupComment = new QGroupBox(tr("Comments"), this);
    mpGroupComment->setObjectName(QStringLiteral("groupBoxComment"));
    mpGroupComment->setFont(tnFonts::sizedFont(font(), 16));
    mpComments = makeLineEdit(mpGroupComment, "lineEditComments", QString());
    mpComments->setFont(tnFonts::sizedFont(font(), 16));
    QHBoxLayout* lpCommentLayout = new QHBoxLayout(mpGroupComment);
    lpCommentLayout->addWidget(mpComments);
    lpGrid->addWidget(mpGroupComment, 2, 0);
    // The expanding spacer in the last row takes up spare height, which keeps the three groups
    // together at the top.
    lpGrid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 3, 0);
}

QGroupBox* tcWidgetWR::buildWorkRequestGroup()
{
    mpGroupWR = new QGroupBox(this);
    mpGroupWR->setObjectName(QStringLiteral("groupBoxWR"));
    mpGroupWR->setFlat(true);
    QHBoxLayout* lpLayout = new QHBoxLayout(mpGroupWR);
    lpLayout->setContentsMargins(3, 3, 3, 3);
    // Each row holds the address of the member pointer it fills, so the loop below creates a
    // button and stores it in its member in one pass. The row order is also the order on screen.
    const struct { QPushButton** mppButton; const char* mpName; QString msText; QString msTip; } lvButtons[] = {
        { &mpNew, "pushButtonNewWR", tr("New"), tr("Create a new Work Request") },
        { &mpOpen, "pushButtonOpenWR", tr("Open"), tr("Open an existing Work Request") },
        { &mpReport, "pushButtonReport", tr("Report"), tr("Generate report file for this work request") },
        { &mpClose, "pushButtonCloseWR", tr("Close"), tr("Close the Work Request") },
    };
    for (const auto& lcButton : lvButtons)
    {
        QPushButton* lpButton = new QPushButton(lcButton.msText, mpGroupWR);
        lpButton->setObjectName(QString::fromLatin1(lcButton.mpName));
        lpButton->setToolTip(lcButton.msTip);
        lpButton->setFont(tnFonts::sizedFont(font(), 24, true));
        *lcButton.mppButton = lpButton;
        lpLayout->addWidget(lpButton);
        // The stretch goes in right after Open, so New and Open sit at the left and Report and
        // Close at the right. Reordering the table moves this gap too.
        if (lpButton == mpOpen)
            lpLayout->addStretch(1);
    }
    return mpGroupWR;
}

// Builds the lens and cuvette groups first and then places them as full-width rows below the work
// request, operator and data type fields. The result is stored in mpGroupInput, which the methods
// that lock the inputs switch as a whole.
QGroupBox* tcWidgetWR::buildInputGroup()
{
    mpGroupInput = new QGroupBox(this);
    mpGroupInput->setObjectName(QStringLiteral("groupBoxInput"));
    mpGroupInput->setFlat(true);
    const QFont lcInputFont = tnFonts::sizedFont(font(), 16);
    mpWR = makeLineEdit(mpGroupInput, "lineEditWR", tr("<Work Request>"));
    mpWR->setReadOnly(true);
    mpOperator = makeLineEdit(mpGroupInput, "lineEditOperator", tr("<Operator Name>"));
    mpOperator->setReadOnly(true);
    mpDataType = new QComboBox(mpGroupInput);
    mpDataType->setObjectName(QStringLiteral("comboBoxDataType"));
    mpDataTypeLabel = makeLabel(mpGroupInput, "labelDataType", tr("Data Type"), mpDataType);

    mpGroupLens = new QGroupBox(tr("Lens Info"), mpGroupInput);
    mpGroupLens->setObjectName(QStringLiteral("groupBoxLens"));
    mpLensType = new QComboBox(mpGroupLens);
    mpLensType->setObjectName(QStringLiteral("comboBoxLensType"));
    mpLensType->setToolTip(tr("Select Lens Material / Type"));
    mpLensLot = makeLineEdit(mpGroupLens, "lineEditLensLot", tr("<Lens Lot>"), tr("Lens Lot this measurement belongs to"));
    mpLensName = makeLineEdit(mpGroupLens, "lineEditlensName", tr("<Lens Name>"), tr("Lens Name / Model"));
    mpLensNo = makeLineEdit(mpGroupLens, "lineEditLensNo", tr("<Lens Number>"), tr("Unique identifier for this lens measurement"));
    QGridLayout* lpLens = new QGridLayout(mpGroupLens);
    lpLens->addWidget(makeLabel(mpGroupLens, "label_12", tr("Material"), mpLensType), 0, 0);
    lpLens->addWidget(mpLensType, 0, 1);
    lpLens->addWidget(makeLabel(mpGroupLens, "label_15", tr("Lot  "), mpLensLot), 0, 2);
    lpLens->addWidget(mpLensLot, 0, 3);
    lpLens->addWidget(makeLabel(mpGroupLens, "label_13", tr("Name  "), mpLensName), 1, 0);
    lpLens->addWidget(mpLensName, 1, 1);
    lpLens->addWidget(makeLabel(mpGroupLens, "label_14", tr("Number  "), mpLensNo), 1, 2);
    lpLens->addWidget(mpLensNo, 1, 3);

    mpGroupCuvette = new QGroupBox(mpGroupInput);
    mpGroupCuvette->setObjectName(QStringLiteral("groupBoxCuvette"));
    mpGroupCuvette->setFlat(true);
    mpCuvette = new QComboBox(mpGroupCuvette);
    mpCuvette->setObjectName(QStringLiteral("comboBoxCuvetteId"));
    mpCuvette->setToolTip(tr("Select the Cuvette in use for this measurement"));
    QHBoxLayout* lpCuvette = new QHBoxLayout(mpGroupCuvette);
    lpCuvette->addWidget(makeLabel(mpGroupCuvette, "label_16", tr("Cuvette ID"), mpCuvette));
    lpCuvette->addWidget(mpCuvette);
    lpCuvette->addStretch(1);

    QGridLayout* lpInput = new QGridLayout(mpGroupInput);
    lpInput->addWidget(makeLabel(mpGroupInput, "labelWR", tr("WR:"), mpWR), 0, 0);
    lpInput->addWidget(mpWR, 0, 1);
    lpInput->addWidget(makeLabel(mpGroupInput, "labelOperator", tr("Operator"), mpOperator), 0, 2);
    lpInput->addWidget(mpOperator, 0, 3);
    lpInput->addWidget(mpDataTypeLabel, 1, 0);
    lpInput->addWidget(mpDataType, 1, 1);
    lpInput->addWidget(mpGroupLens, 2, 0, 1, 4);
    lpInput->addWidget(mpGroupCuvette, 3, 0, 1, 4);
    // findChildren() searches recursively, so the labels and edits inside the lens and cuvette
    // groups get the font as well. The loop has to come after the last makeLabel() call, or later
    // labels would miss it.
    for (QWidget* lpWidget : mpGroupInput->findChildren<QWidget*>())
    {
        if (qobject_cast<QLabel*>(lpWidget) || qobject_cast<QLineEdit*>(lpWidget))
            lpWidget->setFont(lcInputFont);
    }
    // Names the program fills in are shown whole; the lens inputs have room for their
    // placeholders and for lens data of the usual length.
    tnTextFit::followText(mpWR);
    tnTextFit::followText(mpOperator);
    tnTextFit::reserveRoom(mpLensLot, {QStringLiteral("L-2018-08")});
    tnTextFit::reserveRoom(mpLensName, {QStringLiteral("demo lens A-14")});
    tnTextFit::reserveRoom(mpLensNo, {QStringLiteral("000000")});
    for (QComboBox* lpCombo : {mpDataType, mpLensType, mpCuvette})
        tnTextFit::fitItems(lpCombo);
    mpDataType->setFont(lcInputFont);
    mpGroupLens->setFont(lcInputFont);
    mpCuvette->setFont(tnFonts::sizedFont(font(), 12, true));
    return mpGroupInput;
}

void tcWidgetWR::resizeEvent(QResizeEvent* apEvent)
{
    QWidget::resizeEvent(apEvent);
    // The limit is exclusive: a width of 1200 gives size 8 and 1201 gives size 12. The size starts
    // from the application font rather than the group's own font, so repeated resizing does not
    // build on earlier results.
    mpGroupInput->setFont(tnFonts::sizedFont(QApplication::font(), apEvent->size().width() > 1200 ? 12 : 8));
}

// Null settings give mode 0, and so does each stored value other than 1; a stored 2, for example,
// becomes 0. Both type lists are loaded in either mode, after the mode has been set.
void tcWidgetWR::applySettings(tpSettings apSettings)
{
    const int lnMode = apSettings ? apSettings->value(QStringLiteral("appMode"), 0).toInt() : 0;
    mnAppMode = lnMode == 1 ? 1 : 0;
    // Mode 1 measures without a cuvette, so its controls and the data type are hidden.
    // cuvetteType() and slot_start() test the same mode to leave the cuvette out.
    if (mnAppMode == 1)
    {
        mpGroupCuvette->hide();
        mpDataTypeLabel->hide();
        mpDataType->hide();
    }
    slot_loadLensTypes();
    slot_loadCuvetteList();
}

// Fills a combo box from a settings file in which each group is one type. The caller's afMake
// turns a group into item data, so lens and cuvette lists share the messages, the disabled
// placeholder and the restoring of the selection.
void tcWidgetWR::loadTypeList(QComboBox* apList, const char* apKey, const QString& acNoFile, const QString& acUnusable,
                              const std::function<QVariant(const QString&, const tpSettings&)>& afMake)
{
    const QString lcPath = settingText(apKey);
    if (lcPath.isEmpty())
        emit sig_flashMessage(acNoFile);
    const bool lbUsable = !lcPath.isEmpty() && QFileInfo(lcPath).isFile();
    if (!lbUsable)
        emit sig_flashMessage(acUnusable.arg(lcPath));
    // The selected text has to be read before clear() wipes it; it is looked up again once the
    // list is refilled.
    const QString lcCurrent = apList->currentText();
    apList->clear();
    if (!lbUsable)
    {
        // The placeholder has no data, so with an unusable lens file lensType() is null and
        // missingStartItems() reports the lens type as missing.
        apList->addItem(tr(cpConfigurationNeeded));
        apList->setEnabled(false);
        return;
    }
    tpSettings lpFile = tcSettings::getSettings(lcPath);
    for (const QString& lcGroup : lpFile->childGroups())
    {
        // An invalid QVariant is how afMake rejects a group: the group is left out and the rest of
        // the file is still loaded.
        const QVariant lcData = afMake(lcGroup, lpFile);
        if (lcData.isValid())
            apList->addItem(lcGroup, lcData);
    }
    // The search is by exact, case-sensitive text because the item data are newly made objects on
    // each load. If the earlier entry is gone, the combo box stays on its first item.
    const int lnIndex = apList->findText(lcCurrent, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (lnIndex >= 0)
        apList->setCurrentIndex(lnIndex);
    apList->setEnabled(true);
}

// The lambda returns a valid value for each group it is given, so the lens list shows all groups
// of the file.
void tcWidgetWR::slot_loadLensTypes()
{
    loadTypeList(mpLensType, "lensesFile", tr("No lens types file specified, please go to settings and configure"),
                 tr("Unable to open lens file [%1]"), [](const QString& acGroup, const tpSettings& apFile) {
                     return QVariant::fromValue(tpLensType(new tcLensType(acGroup, apFile)));
                 });
}

// A cuvette needs a region of interest with positive width and height. One of 0 by 5, for
// instance, is reported by name and left out, and confirmCuvette() relies on this when it refuses
// a cuvette that the panel does not list.
void tcWidgetWR::slot_loadCuvetteList()
{
    loadTypeList(mpCuvette, "curvettesFile", tr("No cuvette types file specified, please go to settings and configure"),
                 tr("Unable to open cuvettes file [%1]"), [this](const QString& acGroup, const tpSettings& apFile) {
                     tpCuvetteType lpType(new tcCuvetteType(acGroup, apFile));
                     const QRectF lcRoi = lpType->roi();
                     if (lcRoi.width() > 0 && lcRoi.height() > 0)
                         return QVariant::fromValue(lpType);
                     emit sig_flashError(tr("Cuvette \"%1\" does not have a valid ROI").arg(acGroup));
                     return QVariant();
                 });
}

// Puts the panel into its state without a work request: New and Open usable, the rest locked. The
// lens fields and comments keep their text, so they are still there for the next request.
void tcWidgetWR::clearWorkRequest()
{
    mpNew->setEnabled(true);
    mpOpen->setEnabled(true);
    mpReport->setEnabled(false);
    mpClose->setEnabled(false);
    mpGroupLens->setEnabled(false);
    mpDataType->setEnabled(false);
    // The list is cleared before it is refilled, or each closed request would add the two types
    // again. The first entry, the refractive index, becomes current, which matches the fallback in
    // measDataType().
    mpDataType->clear();
    for (tnSystem::teMeasDataType leType : { tnSystem::eRefractiveIndex, tnSystem::eGroupIndex })
        mpDataType->addItem(measDataTypeName(leType), QVariant::fromValue(leType));
    mpWR->clear();
    mpOperator->setText(loginName());
    // The new completer is installed before the old one is deleted, so the lens lot field is not
    // left with a deleted object. The old one is a child of the panel, not of the field, so the
    // field does not delete it when it is replaced.
    QCompleter* lpOld = mpLotCompleter;
    mpLotCompleter = new QCompleter(&mcLotModel, this);
    mpLensLot->setCompleter(mpLotCompleter);
    delete lpOld;
}

// The counterpart of clearWorkRequest(). The signal comes last, so directly connected receivers
// find the name and the buttons already in their opened state.
void tcWidgetWR::setWorkRequestOpened(const QString& arName)
{
    mpOperator->setText(loginName());
    mpWR->setText(arName);
    mpNew->setEnabled(false);
    mpOpen->setEnabled(false);
    mpGroupLens->setEnabled(true);
    mpDataType->setEnabled(true);
    mpReport->setEnabled(true);
    mpClose->setEnabled(true);
    emit sig_workRequestOpened(arName);
}

// The working folder with its "trend" and "waveform" folders, made when the working folder
// is missing (an existing one is left as it is).
bool tcWidgetWR::makeWorkingFolder(const tcWorkRequestPaths& arPaths, QString* apReason)
{
    if (QFileInfo::exists(arPaths.workingFolder()))
        return true;
    // The working folder comes first because the other two lie in it. The first failure ends the
    // loop, and apReason then explains that folder to the operator.
    for (const QString& lcFolder : { arPaths.workingFolder(), arPaths.runFolder(QStringLiteral("trend")),
                                     arPaths.runFolder(QStringLiteral("waveform")) })
    {
        if (!tcWorkRequestPaths::makeFolder(lcFolder, apReason))
            return false;
    }
    return true;
}

// Replaces the held work request. abResume is handed to the new object, and abUpdateHeader is true
// when the operator picked an existing request with Open and false when coming from New, even if
// New ended in resuming.
void tcWidgetWR::openWorkRequest(const tcWorkRequestPaths& arPaths, bool abResume, bool abUpdateHeader)
{
    delete mpWorkRequest;
    // The pointer is cleared before the new object is built, so an exception from that constructor
    // cannot leave a dangling pointer for the destructor to delete again.
    mpWorkRequest = nullptr;
    mpWorkRequest = new tcWorkRequest(arPaths.folder(), arPaths.name(), abResume);
    // A warning from resuming is passed on to the operator, but the request stays open.
    if (!mpWorkRequest->resumeWarning().isEmpty())
        emit sig_flashError(mpWorkRequest->resumeWarning());
    if (abUpdateHeader)
        mpWorkRequest->updateHeader(mpEngine);
}

// A box for what stops a work request from opening; the log gets the same text.
void tcWidgetWR::refuseOpening(const QString& arText)
{
    qWarning().noquote() << "tcWidgetWR:" << arText;
    QMessageBox::warning(this, QApplication::applicationDisplayName(), arText, QMessageBox::Ok);
}

// arFolder is the folder that failed and arRoot the one the operator is told to make writable: the
// work request root for the request's own folder, the data root for the working folder.
bool tcWidgetWR::refuseFolder(const QString& arFolder, const QString& arReason, const QString& arRoot)
{
    refuseOpening(tr("The folder \"%1\" could not be made (%2), so the work request is not opened.\n"
                     "Make \"%3\" writable, or choose another folder in the settings.")
                      .arg(arFolder, arReason, arRoot));
    return false;
}

// Asks for the name of a new work request until one can be used, an existing one is to be
// resumed, or the operator cancels (false).
bool tcWidgetWR::askNewName(tcWorkRequestPaths* apPaths, bool* apResume)
{
    // Holds the text offered in the next round: a rejected name comes back for correction, while
    // answering No to resuming leaves the field blank.
    QString lcTyped;
    for (;;)
    {
        tcInputDialog lcDialog(this);
        lcDialog.setValidator(new tcFilenameValidator(&lcDialog));
        bool lbOk = false;
        const QString lcTitle = tr("%1 - New Work Request").arg(QApplication::applicationName());
        const QString lcName = lcDialog.getText(lcTitle, tr("Please enter new Work Request name"), QLineEdit::Normal, lcTyped, &lbOk);
        if (!lbOk)
            return false;
        *apPaths = tcWorkRequestPaths::fromSettings(lcName);
        // The name's problem is checked before the folder is looked up, so the resume question is
        // asked only for a usable name. apPaths is also overwritten by rejected names, so it
        // counts only when the method returns true.
        const QString lcProblem = apPaths->problem();
        if (!lcProblem.isEmpty())
        {
            QMessageBox::warning(this, lcTitle, lcProblem, QMessageBox::Ok);
            lcTyped = lcName;
            continue;
        }
        if (!QFileInfo::exists(apPaths->folder()))
        {
            *apResume = false;
            return true;
        }
        const QMessageBox::StandardButton leAnswer =
            QMessageBox::question(this, tr("Resume Work Request"), tr("Work Request \"%1\" already exists.\n Do you wish to Resume?").arg(lcName),
                                  QMessageBox::Yes | QMessageBox::No);
        if (leAnswer == QMessageBox::Yes)
        {
            *apResume = true;
            return true;
        }
        lcTyped.clear();
    }
}

// Asks for the name, makes the request's folder, then the working folder, and opens the request
// only when both are there. Each failure returns before openWorkRequest(), so the panel stays in
// its closed state.
void tcWidgetWR::slot_newWorkRequest()
{
    tcWorkRequestPaths lcPaths{ QString(), QString(), QString() };
    bool lbResume = false;
    if (!askNewName(&lcPaths, &lbResume))
        return;
    QString lcReason;
    // Also decides the clean-up below. A resumed request had its folder before this call, so it is
    // neither made nor removed here; for a new one, rmdir() removes the folder only while it is
    // empty.
    const bool lbMadeFolder = !lbResume;
    if (lbMadeFolder && !tcWorkRequestPaths::makeFolder(lcPaths.folder(), &lcReason))
    {
        refuseFolder(lcPaths.folder(), lcReason, lcPaths.workRequestRoot());
        return;
    }
    if (!makeWorkingFolder(lcPaths, &lcReason))
    {
        // Nothing of the new work request stays behind.
        if (lbMadeFolder)
            QDir().rmdir(lcPaths.folder());
        refuseFolder(lcPaths.workingFolder(), lcReason, lcPaths.dataRoot());
        return;
    }
    openWorkRequest(lcPaths, lbResume, false);
    setWorkRequestOpened(lcPaths.name());
}

void tcWidgetWR::slot_openWorkRequest()
{
    const QString lcRoot = getSettings()->folderValue(QStringLiteral("WorkReqDir"));
    // The empty root is handled separately because QDir with an empty path means the current
    // directory, whose folders would then be offered as work requests.
    QStringList lvFolders = lcRoot.isEmpty() ? QStringList() : QDir(lcRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // This sort compares character codes, so upper-case names come before lower-case ones, unlike
    // the case-insensitive default order of QDir.
    std::sort(lvFolders.begin(), lvFolders.end());
    if (lvFolders.isEmpty())
    {
        QMessageBox::information(this, QApplication::applicationDisplayName(), tr("No Work Requests found"), QMessageBox::Ok);
        return;
    }
    QStringList lvNames;
    for (const QString& lcFolder : lvFolders)
    {
        // The folder "WR_1234" is listed as "1234", "WR1234" keeps its full name, and a folder
        // such as "backup" is left out.
        if (lcFolder.startsWith(QLatin1String("WR")))
            lvNames.append(lcFolder.startsWith(QLatin1String("WR_")) ? lcFolder.mid(3) : lcFolder);
    }
    tcListDialog lcDialog(tr("Select Work Request"));
    lcDialog.setItems(lvNames);
    if (lcDialog.exec() != QDialog::Accepted)
        return;
    const QString lcName = lcDialog.selectedItem();
    if (lcName.isEmpty())
        return;
    // The paths are worked out again from the listed name rather than taken from the folder found
    // on disk, so the name has to pass the same problem() check as a newly typed one.
    const tcWorkRequestPaths lcPaths = tcWorkRequestPaths::fromSettings(lcName);
    const QString lcProblem = lcPaths.problem();
    if (!lcProblem.isEmpty())
    {
        refuseOpening(tr("The work request \"%1\" cannot be opened: its files would not all be kept under its name.\n%2")
                          .arg(lcName, lcProblem));
        return;
    }
    QString lcReason;
    if (!makeWorkingFolder(lcPaths, &lcReason))
    {
        refuseFolder(lcPaths.workingFolder(), lcReason, lcPaths.dataRoot());
        return;
    }
    // An existing request is resumed, and its header is then updated from the current engine.
    openWorkRequest(lcPaths, true, true);
    setWorkRequestOpened(lcName);
}

void tcWidgetWR::slot_closeWorkRequest()
{
    closeWorkRequest(true);
}

// With abMayStayOpen the work request stays open when the records measured since its last
// report can be kept nowhere, so that the operator can free the disk and close again.
bool tcWidgetWR::closeWorkRequest(bool abMayStayOpen)
{
    // Without a work request there is nothing to ask or save, but the signal and the reset below
    // still run.
    if (mpWorkRequest)
    {
        // No is the default button, so pressing Enter closes without a report.
        const QMessageBox::StandardButton leAnswer = QMessageBox::question(
            this, QApplication::applicationName(), tr("Would you like to run a report?"), QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (leAnswer == QMessageBox::Yes)
            slot_generateReport();
        // This comes after the optional report, which may leave no unreported records. The call
        // stands first in the condition so that records are saved even when the request must
        // close; in that case a failure is shown but does not stop the closing.
        if (!keepUnreportedRecords(abMayStayOpen) && abMayStayOpen)
            return false;
    }
    // The name has to be sent before clearWorkRequest() empties the field it is read from. The
    // work request object also still exists while directly connected receivers run.
    emit sig_workRequestClosed(mpWR->text());
    delete mpWorkRequest;
    mpWorkRequest = nullptr;
    clearWorkRequest();
    return true;
}

// Records measured since the last workbook of the request would be missing when it is
// resumed: they are kept in a workbook of their own, which resuming reads.
bool tcWidgetWR::keepUnreportedRecords(bool abMayStayOpen)
{
    // Needs an open work request; closeWorkRequest() calls it inside its null check. True means
    // that nothing is at risk, either because no record was pending or because all were saved.
    if (!mpWorkRequest->hasUnreportedRecords())
        return true;
    if (mpWorkRequest->keepUnreportedRecords())
    {
        const QString lcText = tr("The records measured since the last report are kept in \"%1\"; they are read back when "
                                  "this work request is opened again.")
                                   .arg(mpWorkRequest->keptRecordsPath());
        emit sig_flashMessage(lcText);
        emit sig_reportsWritten(lcText);
        return true;
    }
    QString lcText = mpWorkRequest->reportErrorText() + QLatin1Char('\n');
    // summaryFile() builds its path from the name in the panel, so it has to be called before
    // clearWorkRequest() removes that name.
    const QString lcSummary = summaryFile();
    if (abMayStayOpen)
        lcText += tr("The work request stays open. Free space on the disk or make its folder writable, then close it again.");
    else
        lcText += tr("Their results are in the measurement summary \"%1\".").arg(lcSummary);
    qWarning().noquote() << "tcWidgetWR:" << lcText;
    QMessageBox::warning(this, QApplication::applicationDisplayName(), lcText, QMessageBox::Ok);
    return false;
}

// Tries the PDF and the Excel report independently and shows the outcome afterwards. If the PDF
// fails and the Excel file succeeds, the operator gets one "Report written" message with one path
// and one warning box.
void tcWidgetWR::slot_generateReport()
{
    if (!mpWorkRequest)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QStringList lvFailures;
    QStringList lvWritten;
    emit sig_flashMessage(tr("Generating PDF report..."));
    if (mpWorkRequest->generatePdfReport())
        lvWritten.append(mpWorkRequest->lastReportPath());
    else
        lvFailures.append(mpWorkRequest->reportErrorText());
    emit sig_flashMessage(tr("Generating Excel File..."));
    if (mpWorkRequest->generateExcelReport())
        lvWritten.append(mpWorkRequest->lastReportPath());
    else
        lvFailures.append(mpWorkRequest->reportErrorText());
    // Override cursors are stacked, so this call has to match the one above; a return added
    // between them would leave the wait cursor on. It also comes before the warning boxes, which
    // wait for the operator.
    QApplication::restoreOverrideCursor();
    if (!lvWritten.isEmpty())
    {
        const QString lcText = tr("Report written: %1").arg(lvWritten.join(QStringLiteral(", ")));
        emit sig_flashMessage(lcText);
        emit sig_reportsWritten(lcText);
    }
    for (const QString& lcFailure : lvFailures)
        QMessageBox::warning(nullptr, QApplication::applicationDisplayName(), lcFailure, QMessageBox::Ok);
}

// Returns one line per missing item, or an empty string when the start data are complete. With lot
// and number empty it gives "<br>Lens lot missing<br>Lens number missing". The cuvette is not
// among the items because confirmCuvette() asks for it later.
QString tcWidgetWR::missingStartItems() const
{
    QString lcMissing;
    // QT_TR_NOOP only marks the texts for translation; the tr() call in the loop does the
    // translating. The conditions are evaluated while the table is being built.
    const struct { bool mbMissing; const char* mpText; } lvItems[] = {
        { !lensType(), QT_TR_NOOP("<br>Lens type missing") },
        { lensLot().isEmpty(), QT_TR_NOOP("<br>Lens lot missing") },
        { lensName().isEmpty(), QT_TR_NOOP("<br>Lens name missing") },
        { lensNumber().isEmpty(), QT_TR_NOOP("<br>Lens number missing") },
        { operatorName().isEmpty(), QT_TR_NOOP("<br>Operator name missing") },
        { workRequestName().isEmpty(), QT_TR_NOOP("<br>Work request missing") },
    };
    for (const auto& lcItem : lvItems)
    {
        if (lcItem.mbMissing)
            lcMissing += tr(lcItem.mpText);
    }
    return lcMissing;
}

void tcWidgetWR::startRefused(const QString& arTitle, const QString& arText)
{
    // The box blocks until it is dismissed, so the buttons come back only after the operator has
    // seen the reason.
    QMessageBox::critical(this, arTitle, arText, QMessageBox::Ok);
    // A refused start leaves the work-request buttons usable.
    mpGroupWR->setEnabled(true);
}

bool tcWidgetWR::checkStartInputs()
{
    const QString lcMissing = missingStartItems();
    if (lcMissing.isEmpty())
        return true;
    startRefused(tr("Start"), tr("Please enter start information before continuing...") + lcMissing);
    return false;
}

// Numbers are compared within a lot, so number 12 in one lot does not block 12 in another.
// clearWorkRequest() leaves this record alone, so it carries over to the next work request.
bool tcWidgetWR::checkRepeatedLens()
{
    // value() gives an empty list for an unknown lot without adding it. The [] operator would
    // insert the lot, and recordMeasuredLens() would then offer it as a suggestion although
    // nothing was measured.
    if (!mcLotLensNumbers.value(lensLot()).contains(lensNumber()))
        return true;
    startRefused(tr("Invalid Lens Number"), tr("This lens number has already been successfully measured.\nPlease enter a new lens number."));
    return false;
}

// Has the operator confirm the cuvette and returns null when the run cannot use one. apCancelled
// tells the two kinds of null apart: true when the operator closed the dialog, false when the
// file, its loading or the chosen cuvette was the problem.
tpCuvetteType tcWidgetWR::confirmCuvette(bool* apCancelled)
{
    *apCancelled = false;
    tpSettings lpSettings = getSettings();
    QString lcPath = lpSettings->value(QStringLiteral("curvettesFile"), QString()).toString();
    if (lcPath.isEmpty())
        lcPath = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/Cuvettes.ini");
    // The path is stored before the file is checked, so a default path chosen here is also the one
    // slot_loadCuvetteList() reads from then on.
    lpSettings->setValue(QStringLiteral("curvettesFile"), lcPath);
    if (!QFileInfo(lcPath).isFile())
    {
        emit sig_flashMessage(tr("Unable to open cuvettes file [%1]").arg(lcPath));
        mpCuvette->setEnabled(false);
        return tpCuvetteType();
    }
    tcSelectCuvetteDlg lcDialog(lcPath, mpCuvette->currentText());
    if (lcDialog.exec() != QDialog::Accepted)
    {
        *apCancelled = !lcDialog.loadFailed();
        return tpCuvetteType();
    }
    const tpCuvetteType lpConfirmed = lcDialog.cuvetteType();
    // findText() gives -1 for a cuvette that is not in the panel, which clears the selection and
    // makes the test below return null. Setting the index in code does not send
    // sig_cuvetteType_changed().
    mpCuvette->setCurrentIndex(mpCuvette->findText(lcDialog.cuvetteId(), Qt::MatchExactly | Qt::MatchCaseSensitive));
    // The run takes the panel's item: a cuvette the panel does not list (its region of
    // interest is not valid) cannot be used.
    return mpCuvette->currentIndex() >= 0 ? lpConfirmed : tpCuvetteType();
}

// Runs the checks from cheap to interactive: open request, filled fields, repeated lens, outside
// check, cuvette dialog. The first one that fails ends the start, so the operator is not asked for
// a cuvette when the lens data are incomplete.
void tcWidgetWR::slot_start()
{
    if (!mpWorkRequest)
    {
        QMessageBox::information(this, tr("Start"),
                                 tr("No work request is open.\nPress New on the Work Request page to start one, or "
                                    "Open to continue one, then type the lens and press Start."));
        return;
    }
    // The buttons are locked before the checks, so each path that gives up has to unlock them,
    // either through startRefused() or directly. After a successful start they stay locked until
    // slot_stop() or a call such as setMeasurementRunning(false).
    mpGroupWR->setEnabled(false);
    mpOperator->setText(loginName());
    if (!checkStartInputs() || !checkRepeatedLens())
        return;
    // The check is optional, and calling an empty std::function would throw, hence the first test.
    // No box is shown here when it refuses.
    if (mfStartCheck && !mfStartCheck())
    {
        mpGroupWR->setEnabled(true);
        return;
    }
    if (mnAppMode == 1)
    {
        emit sig_startMeasurement();
        return;
    }
    bool lbCancelled = false;
    if (!confirmCuvette(&lbCancelled))
    {
        // No cuvette and no cancellation means that something was wrong, so this case gets an
        // error box, while a cancelled dialog gets just a short message.
        if (!lbCancelled)
        {
            startRefused(tr("Start"), tr("Please enter Cuvette type."));
            return;
        }
        // The operator closed the cuvette question: nothing is wrong, the run just does not start.
        emit sig_flashMessage(tr("Measurement not started: the cuvette was not confirmed."));
        mpGroupWR->setEnabled(true);
        return;
    }
    emit sig_startMeasurement();
}

void tcWidgetWR::slot_stop()
{
    mpGroupWR->setEnabled(true);
    emit sig_cancelMeasurement();
}

// Takes lot and number from the fields as they are now, so it has to be called before the operator
// can change them for the next lens. The entry is what checkRepeatedLens() looks up, and the
// refreshed model feeds the lot completer.
void tcWidgetWR::recordMeasuredLens()
{
    mcLotLensNumbers[lensLot()].append(lensNumber());
    mcLotModel.setStringList(mcLotLensNumbers.keys());
    mpReport->setEnabled(true);
    mpClose->setEnabled(true);
}

// An item without data converts to a null cuvette type, so receivers have to be ready for null.
void tcWidgetWR::slot_cuvetteComboChanged(int anIndex)
{
    emit sig_cuvetteType_changed(mpCuvette->itemData(anIndex).value<tpCuvetteType>());
}

void tcWidgetWR::slot_lensTypeComboChanged(int anIndex)
{
    emit sig_lensType_changed(mpLensType->itemData(anIndex).value<tpLensType>());
}

void tcWidgetWR::setWorkRequestButtonsEnabled(bool abEnabled)
{
    mpGroupWR->setEnabled(abEnabled);
}

// Locks or unlocks both groups at once. Unlocking does not enable children that were disabled
// themselves, so the lens group stays locked while no work request is open.
void tcWidgetWR::setMeasurementRunning(bool abRunning)
{
    mpGroupInput->setEnabled(!abRunning);
    mpGroupWR->setEnabled(!abRunning);
}

// The argument is inverted: true locks the inputs. The work request buttons are left as they are,
// unlike in setMeasurementRunning().
void tcWidgetWR::setInputDisabled(bool abDisabled)
{
    mpGroupInput->setEnabled(!abDisabled);
}

// Closes without the option to stay open: the report question is still asked, but records that
// cannot be saved no longer hold up the closing. The Close button's state serves as the sign that
// a request is open.
void tcWidgetWR::closeWorkRequestIfOpen()
{
    if (mpClose->isEnabled())
        closeWorkRequest(false);
}

// A record that arrives while no work request is open is dropped without a message; the overload
// below and updateHeader() do the same.
void tcWidgetWR::addRecord(tcCalcEngine* apEngine)
{
    if (mpWorkRequest)
        mpWorkRequest->addRecord(apEngine);
}

void tcWidgetWR::addRecord(const tcRunContext& arRun)
{
    if (mpWorkRequest)
        mpWorkRequest->addRecord(arRun);
}

void tcWidgetWR::updateHeader(tcCalcEngine* apEngine)
{
    if (mpWorkRequest)
        mpWorkRequest->updateHeader(apEngine);
}

// These getters read the widgets directly and keep no copy. Once clearWorkRequest() has emptied
// the name field, workRequestName() is empty and workingFolder() and summaryFile() return empty
// strings.
QString tcWidgetWR::workRequestName() const { return mpWR->text(); }
QString tcWidgetWR::operatorName() const { return mpOperator->text(); }
QString tcWidgetWR::comments() const { return mpComments->text(); }
QString tcWidgetWR::lensLot() const { return mpLensLot->text(); }
QString tcWidgetWR::lensName() const { return mpLensName->text(); }
QString tcWidgetWR::lensNumber() const { return mpLensNo->text(); }

// Null when the list is empty or shows the placeholder, because neither has item data to convert.
tpLensType tcWidgetWR::lensType() const
{
    return mpLensType->currentData().value<tpLensType>();
}

tpCuvetteType tcWidgetWR::cuvetteType() const
{
    // Which page is showing does not matter: only the KVT mode runs without a cuvette.
    if (mnAppMode == 1 || mpCuvette->currentIndex() < 0)
        return tpCuvetteType();
    return mpCuvette->currentData().value<tpCuvetteType>();
}

// Falls back to the refractive index while the list has no current item, as before the first
// clearWorkRequest().
tnSystem::teMeasDataType tcWidgetWR::measDataType() const
{
    const QVariant lcData = mpDataType->currentData();
    return lcData.canConvert<tnSystem::teMeasDataType>() && lcData.isValid() ? lcData.value<tnSystem::teMeasDataType>() : tnSystem::eRefractiveIndex;
}

// The path is worked out from the settings on each call, so a changed data folder shows up at the
// next call. The guard keeps an empty name from being turned into a path.
QString tcWidgetWR::workingFolder() const
{
    if (workRequestName().isEmpty())
        return QString();
    return tcWorkRequestPaths::fromSettings(workRequestName()).workingFolder();
}

QString tcWidgetWR::summaryFile() const
{
    if (workRequestName().isEmpty())
        return QString();
    return tcWorkRequestPaths::fromSettings(workRequestName()).summaryFile();
}
