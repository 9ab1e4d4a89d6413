/*
 * Displays what it is handed, a status with a background colour above a scrollable report, and
 * computes nothing itself. Status and report are set independently, and each setter replaces the
 * previous content.
 */
#include "tcKvtResultsWidget.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextBrowser>

#include "tnFonts.h"

tcKvtResultsWidget::tcKvtResultsWidget(QWidget* apParent)
    : QWidget(apParent), mpStatus(nullptr), mpText(nullptr)
{
    setWindowTitle(tr("KVT Results"));
    QGroupBox* lpGroup = new QGroupBox(this);
    lpGroup->setObjectName(QStringLiteral("groupBox"));
    lpGroup->setFlat(true);
    mpStatus = new QLabel(tr("NO LENS"), lpGroup);
    mpStatus->setObjectName(QStringLiteral("labelStatus"));
    QFont lcBold = mpStatus->font();
    lcBold.setBold(true);
    mpStatus->setFont(lcBold);
    QHBoxLayout* lpRow = new QHBoxLayout(lpGroup);
    lpRow->setObjectName(QStringLiteral("horizontalLayout"));
    lpRow->addWidget(mpStatus);
    // The stretch takes the spare width, so the label stays as wide as its text and the colour
    // does not fill the row.
    lpRow->addStretch(1);
    mpText = new QTextBrowser(this);
    mpText->setObjectName(QStringLiteral("textBrowser"));
    QGridLayout* lpGrid = new QGridLayout(this);
    lpGrid->setObjectName(QStringLiteral("gridLayout"));
    lpGrid->setContentsMargins(0, 0, 0, 0);
    lpGrid->addWidget(lpGroup, 0, 0);
    lpGrid->addWidget(mpText, 1, 0);

    // Fixed-width font so the report's columns line up.
    mpText->setFont(tnFonts::fixedPitchFont(QStringLiteral("Courier New"), 10));
    // Without this the label would not paint the Window brush that setStatus() changes.
    mpStatus->setAutoFillBackground(true);
}

tcKvtResultsWidget::~tcKvtResultsWidget() = default;

void tcKvtResultsWidget::setText(const QString& acText)
{
    mpText->setText(acText);
}

void tcKvtResultsWidget::setStatus(const QString& acText, const QColor& acColour)
{
    // Kept for statusColour(), which returns an invalid colour until the first status arrives.
    mcStatusColour = acColour;
    mpStatus->setText(acText);
    QPalette lcPalette = mpStatus->palette();
    // Set for all colour groups, so the colour does not change when the window loses focus.
    lcPalette.setBrush(QPalette::All, QPalette::Window, QBrush(acColour, Qt::SolidPattern));
    mpStatus->setPalette(lcPalette);
}

QString tcKvtResultsWidget::text() const
{
    // Gives plain text, without the markup if the report was set as rich text.
    return mpText->toPlainText();
}

QString tcKvtResultsWidget::statusText() const
{
    return mpStatus->text();
}
