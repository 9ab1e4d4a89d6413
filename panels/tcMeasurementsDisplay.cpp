/*
 * Runs one button as Start or Cancel and decides when Start may be pressed. The mode is kept as a
 * property of the button and changed through setMode; a click in Start mode just emits sig_start,
 * and the switch to Cancel comes when measureStart or setMode is called. Votes are stored per
 * source object in mcStartVotes, also during a run, and are applied again once setMode returns to
 * Start. Results widgets are borrowed: setResultsWidget shows them in the group box and does not
 * delete the one it replaces.
 */
#include "tcMeasurementsDisplay.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "tnFonts.h"

namespace
{
    // 0 stands for Start and 1 for Cancel; mode reads it back from the button.
    const char* const cpModeProperty = "btn_mode";
}

tcMeasurementsDisplay::tcMeasurementsDisplay(QWidget* apParent)
    : QWidget(apParent)
    , tcDebugSource("tcMeasurementsDisplay")
    , mcStartText(tr("Start"))
    , mcCancelText(tr("Cancel"))
    , mpResultsWidget(nullptr)
{
    buildForm();
    mpStart->setProperty(cpModeProperty, 0);
    connect(mpStart, &QPushButton::clicked, this, &tcMeasurementsDisplay::slot_startButtonClicked);
}

tcMeasurementsDisplay::~tcMeasurementsDisplay()
{
    // Voters that go after this point (the display itself, its children) must not reach
    // the vote table once it is gone: their departure watches end here.
    for (auto lcIt = mcStartVotes.cbegin(); lcIt != mcStartVotes.cend(); ++lcIt)
        disconnect(lcIt.key(), &QObject::destroyed, this, nullptr);
    mcStartVotes.clear();
    // A results widget belongs to its controller: hand it back before the group box goes.
    if (mpResultsWidget)
    {
        mpGroupLayout->removeWidget(mpResultsWidget);
        mpResultsWidget->hide();
        mpResultsWidget->setParent(nullptr);
    }
}

void tcMeasurementsDisplay::buildForm()
{
    setWindowTitle(tr("Form"));
    mpGroup = new QGroupBox(tr("Measure"), this);
    mpGroup->setObjectName(QStringLiteral("groupBoxMeasure"));
    // Set before the children are created: labelTemp takes its point size from the font it
    // inherits here.
    QFont lcGroupFont(QStringLiteral("MS UI Gothic"), 16);
    lcGroupFont.setStyleHint(QFont::SansSerif);
    mpGroup->setFont(lcGroupFont);

    mpTempLabel = new QLabel(tr("Temp"), mpGroup);
    mpTempLabel->setObjectName(QStringLiteral("labelTemp"));
    mpTempLabel->setFont(tnFonts::boldFont(mpTempLabel->font(), mpTempLabel->font().pointSize()));
    mpTempLabel->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    mpTemp = new QLineEdit(mpGroup);
    mpTemp->setObjectName(QStringLiteral("lineEditTemp"));
    mpTemp->setReadOnly(true);
    mpTemp->setFont(tnFonts::boldFont(mpTemp->font(), 24));
    mpTemp->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    mpStart = new QPushButton(mcStartText, mpGroup);
    mpStart->setObjectName(QStringLiteral("pushButtonStart"));
    mpStart->setToolTip(tr("Start a measurement"));
    QFont lcStartFont = tnFonts::boldFont(mpStart->font(), 24);
    lcStartFont.setKerning(false);
    mpStart->setFont(lcStartFont);
    mpStart->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    mpFiller = new QLabel(mpGroup);
    mpFiller->setObjectName(QStringLiteral("labelFiller"));

    QVBoxLayout* lpColumn = new QVBoxLayout();
    lpColumn->setObjectName(QStringLiteral("verticalLayout_11"));
    lpColumn->addWidget(mpTempLabel);
    lpColumn->addWidget(mpTemp);
    lpColumn->addWidget(mpStart);
    mpGroupLayout = new QHBoxLayout(mpGroup);
    mpGroupLayout->setObjectName(QStringLiteral("groupLayout"));
    mpGroupLayout->addLayout(lpColumn);
    // With stretch 1 the empty label takes the free width, so the button column stays narrow until
    // a results widget replaces it.
    mpGroupLayout->addWidget(mpFiller, 1);
    QGridLayout* lpGrid = new QGridLayout(this);
    lpGrid->addWidget(mpGroup, 0, 0);
}

int tcMeasurementsDisplay::mode() const
{
    return mpStart->property(cpModeProperty).toInt();
}

void tcMeasurementsDisplay::slot_startButtonClicked()
{
    if (mode() == 0)
    {
        emit sig_start();
        return;
    }
    // The question runs its own event loop, so signals and timers go on and the mode may change
    // before it returns. No is the default button.
    const QMessageBox::StandardButton leAnswer =
        QMessageBox::question(this, QApplication::applicationName(), tr("Are you sure you want to cancel the current measurement?"),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    // The run may have ended while the question was open (completed, with its result filed,
    // or aborted): then there is nothing left to cancel.
    if (leAnswer != QMessageBox::Yes || mode() != 1)
        return;
    emit sig_stop();
    setMode(0);
}

void tcMeasurementsDisplay::measureStart()
{
    setMode(1);
}

void tcMeasurementsDisplay::measureComplete()
{
    setMode(0);
}

void tcMeasurementsDisplay::setMode(int anMode)
{
    if (anMode != 0 && anMode != 1)
        return;
    mpStart->setProperty(cpModeProperty, anMode);
    mpStart->setText(anMode == 0 ? mcStartText : mcCancelText);
    // Back in Start mode the stored votes decide again.
    applyButtonState(anMode == 1 || votesAllowStart(true));
}

// One false vote is enough to block. A false abNewVote ends it at once; true makes it search the
// table, so callers pass true to ask about the stored votes alone. An empty table allows Start.
bool tcMeasurementsDisplay::votesAllowStart(bool abNewVote)
{
    if (!abNewVote)
        return false;
    for (auto lcIt = mcStartVotes.cbegin(); lcIt != mcStartVotes.cend(); ++lcIt)
    {
        if (!lcIt.value())
        {
            QUOR_DEBUG(1) << "tcMeasurementsDisplay::enableStartButton" << lcIt.key()->metaObject()->className() << "preventing enable";
            return false;
        }
    }
    return true;
}

void tcMeasurementsDisplay::enableStartButton(QObject* apSource, bool abVote)
{
    if (!apSource)
        return;
    QUOR_DEBUG(1) << "tcMeasurementsDisplay::enableStartButton" << apSource->metaObject()->className() << abVote;
    // Tested before the insert so that a voter is connected once, however often it votes.
    if (!mcStartVotes.contains(apSource))
    {
        // A voter that goes away takes its vote with it.
        connect(apSource, &QObject::destroyed, this, [this](QObject* apGone) {
            // apGone is already being destroyed and serves as a key, nothing more. If it held the
            // last false vote, Start becomes enabled.
            mcStartVotes.remove(apGone);
            if (mode() == 0)
                applyButtonState(votesAllowStart(true));
        });
    }
    // Replaces the voter's earlier vote. If A votes false and B true, the button stays off until A
    // votes true or is destroyed.
    mcStartVotes.insert(apSource, abVote);
    if (mode() == 1)
        return;   // a run is in progress: the button stays enabled as Cancel
    applyButtonState(votesAllowStart(abVote));
}

void tcMeasurementsDisplay::applyButtonState(bool abStartAllowed)
{
    mpStart->setEnabled(abStartAllowed);
}

// Sets the button past the votes, which stay untouched; the next vote or mode change decides the
// state anew.
void tcMeasurementsDisplay::setStartEnabled(bool abEnabled)
{
    if (mode() == 1)
        return;
    mpStart->setEnabled(abEnabled);
}

void tcMeasurementsDisplay::setResultsWidget(QWidget* apWidget)
{
    // The former widget is taken out and hidden but not deleted. Since mpResultsWidget is a
    // QPointer, it is null here if that widget was destroyed elsewhere.
    if (mpResultsWidget)
    {
        mpGroupLayout->removeWidget(mpResultsWidget);
        mpResultsWidget->hide();
    }
    if (apWidget)
    {
        mpGroupLayout->removeWidget(mpFiller);
        mpFiller->hide();
        // Adding it to the layout also makes it a child of the group box.
        mpGroupLayout->addWidget(apWidget, 1);
        apWidget->show();
    }
    else if (mpGroupLayout->indexOf(mpFiller) < 0)
    {
        mpGroupLayout->addWidget(mpFiller, 1);
        mpFiller->show();
    }
    mpResultsWidget = apWidget;
}

void tcMeasurementsDisplay::setTemp(const QString& arText, const QPalette& arPalette)
{
    mpTemp->setPalette(arPalette);
    mpTemp->setText(arText);
}

void tcMeasurementsDisplay::setTempLabel(const QString& arText)
{
    mpTempLabel->setText(arText);
}

void tcMeasurementsDisplay::clearTemp()
{
    // The caption is emptied along with the value and stays so until setTempLabel is called.
    mpTemp->clear();
    mpTempLabel->clear();
}

void tcMeasurementsDisplay::setTempEnabled(bool abEnabled)
{
    mpTemp->setEnabled(abEnabled);
    mpTempLabel->setEnabled(abEnabled);
}
