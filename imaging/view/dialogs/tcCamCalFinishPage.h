#ifndef TCCAMCALFINISHPAGE_H
#define TCCAMCALFINISHPAGE_H

#include <QWizardPage>

class QLabel;
class QPushButton;

// Last page of the calibration wizard: Finish stores the calibration and closes the wizard;
// a failed save is reported and the wizard stays open.
class tcCamCalFinishPage : public QWizardPage
{
    Q_OBJECT
public:
    explicit tcCamCalFinishPage(QWidget* apParent = nullptr);

    void initializePage() override;
    bool validatePage() override;

    QLabel* label() const { return mpLabel; }
    QPushButton* saveButton() const { return mpSave; }

private:
    QLabel* mpLabel = nullptr;
    QPushButton* mpSave = nullptr;
};

#endif // TCCAMCALFINISHPAGE_H
