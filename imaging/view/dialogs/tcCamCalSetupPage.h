#ifndef TCCAMCALSETUPPAGE_H
#define TCCAMCALSETUPPAGE_H

#include <QWizardPage>

class tcCameraCalSettings;

// Second page of the calibration wizard: the calibration target's settings. Only values the
// operator changed are stored when the page is left with Next.
class tcCamCalSetupPage : public QWizardPage
{
    Q_OBJECT
public:
    explicit tcCamCalSetupPage(QWidget* apParent = nullptr);

    void initializePage() override;
    bool validatePage() override;

    tcCameraCalSettings* settingsPage() const { return mpSettings; }
    bool settingsChanged() const { return mbSettingsChanged; }

private:
    tcCameraCalSettings* mpSettings = nullptr;
    bool mbSettingsChanged = false;
};

#endif // TCCAMCALSETUPPAGE_H
