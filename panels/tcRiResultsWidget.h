#ifndef TCRIRESULTSWIDGET_H
#define TCRIRESULTSWIDGET_H

#include <QWidget>

class QLabel;
class QLineEdit;

/// Shows the lens index of the latest refractive-index result.
class tcRiResultsWidget : public QWidget
{
    Q_OBJECT
public:
    explicit tcRiResultsWidget(QWidget* apParent = nullptr);
    ~tcRiResultsWidget() override;

    void setRI(const QString& acText);
    QString ri() const;

private:
    QLabel* mpLabel;
    QLineEdit* mpField;
};

#endif // TCRIRESULTSWIDGET_H
