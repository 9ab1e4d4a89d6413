#ifndef TCCAMCALINTROPAGE_H
#define TCCAMCALINTROPAGE_H

#include <QWizardPage>

// First page of the calibration wizard: what the operator is about to do.
class tcCamCalIntroPage : public QWizardPage
{
    Q_OBJECT
public:
    explicit tcCamCalIntroPage(QWidget* apParent = nullptr);
};

#endif // TCCAMCALINTROPAGE_H
