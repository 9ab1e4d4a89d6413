#ifndef TCCAMERACALSETTINGS_H
#define TCCAMERACALSETTINGS_H

#include "tcSettingsWidget.h"

class QComboBox;
class QDialogButtonBox;
class QDoubleSpinBox;
class QLabel;
class QSpinBox;

// Settings page of the camera calibration target (group "CameraCalibration"): grid offsets
// and spacings, rows and columns (inner corners for a chessboard), the kind of target, and
// the date of the last calibration.
class tcCameraCalSettings : public tcSettingsWidget
{
    Q_OBJECT
public:
    explicit tcCameraCalSettings(QWidget* apParent = nullptr);

    void setButtonsVisible(bool abVisible);
    void loadSettings(tpSettings apSettings) override;
    void saveSettings(tpSettings apSettings) override;

    QDoubleSpinBox* doubleSpinBoxXoff;
    QDoubleSpinBox* doubleSpinBoxYoff;
    QDoubleSpinBox* doubleSpinBoxZoff;
    QDoubleSpinBox* doubleSpinBoxXspacing;
    QDoubleSpinBox* doubleSpinBoxYspacing;
    QSpinBox* spinBoxNumColumns;
    QSpinBox* spinBoxNumRows;
    QComboBox* comboBoxTargetType;
    QLabel* labelInfo;
    QDialogButtonBox* buttonBox;

private:
    QDoubleSpinBox* millimetreBox(const char* apName);
};

#endif // TCCAMERACALSETTINGS_H
