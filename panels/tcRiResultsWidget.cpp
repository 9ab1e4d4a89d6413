#include "tcRiResultsWidget.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

tcRiResultsWidget::tcRiResultsWidget(QWidget* apParent)
    : QWidget(apParent), mpLabel(new QLabel(tr("Lens RI"), this)), mpField(new QLineEdit(this))
{
    mpField->setReadOnly(true);
    QVBoxLayout* lpLayout = new QVBoxLayout(this);
    lpLayout->addWidget(mpLabel);
    lpLayout->addWidget(mpField);
}

tcRiResultsWidget::~tcRiResultsWidget() = default;

void tcRiResultsWidget::setRI(const QString& acText)
{
    mpField->setText(acText);
}

QString tcRiResultsWidget::ri() const
{
    return mpField->text();
}
