#include "tcKvtResultsWidget.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

tcKvtResultsWidget::tcKvtResultsWidget(QWidget* apParent)
    : QWidget(apParent), mpStatus(new QLabel(this)), mpText(new QPlainTextEdit(this))
{
    mpStatus->setAlignment(Qt::AlignCenter);
    mpStatus->setAutoFillBackground(true);
    mpText->setReadOnly(true);
    QVBoxLayout* lpLayout = new QVBoxLayout(this);
    lpLayout->addWidget(mpStatus);
    lpLayout->addWidget(mpText);
}

tcKvtResultsWidget::~tcKvtResultsWidget() = default;

void tcKvtResultsWidget::setText(const QString& acText)
{
    mpText->setPlainText(acText);
}

void tcKvtResultsWidget::setStatus(const QString& acText, const QColor& acColour)
{
    mcStatusColour = acColour;
    mpStatus->setText(acText);
    QPalette lcPalette = mpStatus->palette();
    lcPalette.setColor(QPalette::Window, acColour);
    mpStatus->setPalette(lcPalette);
}

QString tcKvtResultsWidget::text() const
{
    return mpText->toPlainText();
}

QString tcKvtResultsWidget::statusText() const
{
    return mpStatus->text();
}
