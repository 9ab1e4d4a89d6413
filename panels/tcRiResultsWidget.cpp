/*
 * Stacks a caption over a read-only field whose text is the sole copy of the result: setRI()
 * writes it as given and ri() reads it back.
 */
#include "tcRiResultsWidget.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "tnFonts.h"
#include "tnTextFit.h"

tcRiResultsWidget::tcRiResultsWidget(QWidget* apParent)
    : QWidget(apParent), mpLabel(new QLabel(tr("Lens RI"), this)), mpField(new QLineEdit(this))
{
    setWindowTitle(tr("Form"));
    mpLabel->setObjectName(QStringLiteral("labelLensRI"));
    mpLabel->setFont(tnFonts::boldFont(mpLabel->font(), 16));
    mpLabel->setAlignment(Qt::AlignCenter);
    mpField->setObjectName(QStringLiteral("lineEditLensRI"));
    // Read-only still lets the operator select and copy the text, which a disabled field would
    // not.
    mpField->setReadOnly(true);
    mpField->setFont(tnFonts::boldFont(mpField->font(), 24));
    mpField->setAlignment(Qt::AlignCenter);
    // The index is shown whole, whatever its digits: a cut one could be read or copied wrong.
    tnTextFit::followText(mpField, {QStringLiteral("0.00000")});
    QVBoxLayout* lpLayout = new QVBoxLayout(this);
    lpLayout->setObjectName(QStringLiteral("verticalLayout"));
    lpLayout->setContentsMargins(0, 0, 0, 0);
    // The layout owns the spacer; its Fixed policy holds the gap above the caption at 10 pixels
    // whatever the widget's height.
    lpLayout->addSpacerItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Fixed));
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
