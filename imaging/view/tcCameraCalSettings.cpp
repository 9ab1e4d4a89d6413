/*
 * Builds the form for the calibration target and moves its values between the controls and the
 * settings. The constructor ties each input control to a key, and loadSettings and saveSettings
 * work through those ties, so a new field needs a control, a table row, a key and a line in both
 * methods. The constructor does not call loadSettings; stored values come in when that method
 * runs.
 */
#include "tcCameraCalSettings.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QSpinBox>

namespace
{
const char* const cpGroup = "CameraCalibration";
} // namespace

tcCameraCalSettings::tcCameraCalSettings(QWidget* apParent) : tcSettingsWidget(apParent != nullptr, nullptr)
{
    setWindowTitle(tr("Camera Calibration Settings"));
    QGridLayout* lpGrid = new QGridLayout(this);
    doubleSpinBoxXoff = millimetreBox("doubleSpinBoxXoff");
    doubleSpinBoxYoff = millimetreBox("doubleSpinBoxYoff");
    doubleSpinBoxZoff = millimetreBox("doubleSpinBoxZoff");
    doubleSpinBoxXspacing = millimetreBox("doubleSpinBoxXspacing");
    doubleSpinBoxYspacing = millimetreBox("doubleSpinBoxYspacing");
    // No range is set, so the counts keep Qt's 0 to 99, which takes in the defaults of 50 columns
    // and 40 rows.
    spinBoxNumColumns = new QSpinBox(this);
    spinBoxNumColumns->setObjectName("spinBoxNumColumns");
    spinBoxNumRows = new QSpinBox(this);
    spinBoxNumRows->setObjectName("spinBoxNumRows");
    const QString lcCount = tr("Dots of a circle grid; inner corners of a chessboard");
    spinBoxNumColumns->setToolTip(lcCount);
    spinBoxNumRows->setToolTip(lcCount);
    comboBoxTargetType = new QComboBox(this);
    comboBoxTargetType->setObjectName("comboBoxTargetType");
    // The second argument is item data, not the position: Circle Grid is index 0 with data 1,
    // Chessboard Grid index 1 with data 2.
    comboBoxTargetType->addItem(tr("Circle Grid"), 1);
    comboBoxTargetType->addItem(tr("Chessboard Grid"), 2);
    labelInfo = new QLabel(this);
    labelInfo->setObjectName("labelInfo");
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttonBox->setObjectName("buttonBox");

    // The table copies the control pointers, so it has to come after the controls are created.
    const struct
    {
        int row;
        const char* text;
        QWidget* control;
    } lvRows[] = {{0, "Offset X:", doubleSpinBoxXoff},        {1, "Offset Y:", doubleSpinBoxYoff},
                  {2, "Offset Z:", doubleSpinBoxZoff},        {3, "Spacing X:", doubleSpinBoxXspacing},
                  {4, "Spacing Y:", doubleSpinBoxYspacing},   {6, "Numer of Columns:", spinBoxNumColumns},
                  {7, "Number of Rows:", spinBoxNumRows},     {9, "Calibration Target:", comboBoxTargetType},
                  {10, "Last Calibrated:", labelInfo}};
    for (const auto& r : lvRows)
    {
        QLabel* lpLabel = new QLabel(tr(r.text), this);
        lpLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        lpLabel->setBuddy(r.control);
        lpGrid->addWidget(lpLabel, r.row, 0);
        lpGrid->addWidget(r.control, r.row, 1);
    }
    lpGrid->addWidget(buttonBox, 11, 0, 1, 2);
    QWidget::setTabOrder(doubleSpinBoxXoff, doubleSpinBoxYoff);
    QWidget::setTabOrder(doubleSpinBoxYoff, doubleSpinBoxZoff);
    QWidget::setTabOrder(doubleSpinBoxZoff, doubleSpinBoxXspacing);
    QWidget::setTabOrder(doubleSpinBoxXspacing, doubleSpinBoxYspacing);
    QWidget::setTabOrder(doubleSpinBoxYspacing, spinBoxNumColumns);
    QWidget::setTabOrder(spinBoxNumColumns, spinBoxNumRows);
    QWidget::setTabOrder(spinBoxNumRows, comboBoxTargetType);

    // loadControl and saveControl are given no key, so these ties must exist before either runs.
    // If a key is changed, values stored under the old one are no longer found and the defaults
    // apply.
    setupSettingsWidget(doubleSpinBoxXoff, "offsetX_mm");
    setupSettingsWidget(doubleSpinBoxYoff, "offsetY_mm");
    setupSettingsWidget(doubleSpinBoxZoff, "offsetZ_mm");
    setupSettingsWidget(doubleSpinBoxXspacing, "colSpacing_mm");
    setupSettingsWidget(doubleSpinBoxYspacing, "rowSpacing_mm");
    setupSettingsWidget(spinBoxNumRows, "numRows");
    setupSettingsWidget(spinBoxNumColumns, "numCols");
    setupSettingsWidget(comboBoxTargetType, "calTarget");
    connect(buttonBox, &QDialogButtonBox::accepted, this, [this]() {
        saveSettings(getSettings());
        close();
    });
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QWidget::close);
}

QDoubleSpinBox* tcCameraCalSettings::millimetreBox(const char* apName)
{
    QDoubleSpinBox* lpBox = new QDoubleSpinBox(this);
    lpBox->setObjectName(QLatin1String(apName));
    // Set before any value arrives, because the box rounds to its decimals: at Qt's default of 2,
    // a spacing of 0.618 would become 0.62.
    lpBox->setDecimals(5);
    lpBox->setSuffix(QStringLiteral(" mm"));
    return lpBox;
}

// With the buttons hidden OK cannot be pressed, so the owner of the page has to call saveSettings
// itself.
void tcCameraCalSettings::setButtonsVisible(bool abVisible)
{
    buttonBox->setVisible(abVisible);
}

void tcCameraCalSettings::loadSettings(tpSettings apSettings)
{
    if (!apSettings)
        apSettings = getSettings();
    // Must be matched by endGroup: a return in between would leave the prefix on the settings
    // object, and later keys would be looked up below it.
    apSettings->beginGroup(QLatin1String(cpGroup));
    loadControl(doubleSpinBoxXoff, apSettings, 0.0);
    loadControl(doubleSpinBoxYoff, apSettings, 0.0);
    loadControl(doubleSpinBoxZoff, apSettings, 0.0);
    // With the defaults the target spans 49 x 0.6 = 29.4 mm from first to last column and 39 x 0.6
    // = 23.4 mm from first to last row.
    loadControl(doubleSpinBoxXspacing, apSettings, 0.6);
    loadControl(doubleSpinBoxYspacing, apSettings, 0.6);
    loadControl(spinBoxNumRows, apSettings, 40);
    loadControl(spinBoxNumColumns, apSettings, 50);
    loadControl(comboBoxTargetType, apSettings, 1);
    // The label is tied to no key, so the date is read directly. Inside the group this is
    // CameraCalibration/calDate, the key the wizard reads.
    labelInfo->setText(apSettings->value("calDate", tr("not calibrated")).toString());
    apSettings->endGroup();
}

void tcCameraCalSettings::saveSettings(tpSettings apSettings)
{
    if (!apSettings)
        apSettings = getSettings();
    apSettings->beginGroup(QLatin1String(cpGroup));
    saveControl(doubleSpinBoxXoff, apSettings);
    saveControl(doubleSpinBoxYoff, apSettings);
    saveControl(doubleSpinBoxZoff, apSettings);
    saveControl(doubleSpinBoxXspacing, apSettings);
    saveControl(doubleSpinBoxYspacing, apSettings);
    saveControl(spinBoxNumRows, apSettings);
    saveControl(spinBoxNumColumns, apSettings);
    saveControl(comboBoxTargetType, apSettings);
    apSettings->setValue("calDate", labelInfo->text());
    apSettings->endGroup();
}
