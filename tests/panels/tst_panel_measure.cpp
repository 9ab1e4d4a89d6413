// The measurement strip: votes, Start and Cancel, the results area; the results widgets.
#include <QGroupBox>
#include <QLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextBrowser>
#include <gtest/gtest.h>

#include "panelsTestSupport.h"
#include "tcKvtResultsWidget.h"
#include "tcMeasurementsDisplay.h"
#include "tcRiResultsWidget.h"

namespace
{
    // Two voter classes, so that votes come from objects of different type, as the debug walk
    // names voters by class.
    class tcGaugeVoter : public QObject
    {
        Q_OBJECT
    public:
        // QObject::receivers is protected, so a voter has to ask it about itself. It tells how
        // many slots are still connected to the voter's destroyed signal.
        int destroyedReceivers() const { return receivers(SIGNAL(destroyed(QObject*))); }
    };
    class tcPanelVoter : public QObject
    {
        Q_OBJECT
    public:
        // The parent lets a voter be owned by the display and die in the middle of its
        // destruction.
        explicit tcPanelVoter(QObject* apParent = nullptr) : QObject(apParent) {}
    };

    class tcMeasureTest : public ::testing::Test
    {
    protected:
        // The title of the cancel question is compared with this name.
        void SetUp() override { QCoreApplication::setApplicationName("quor"); }
        void TearDown() override { flushEvents(); }
        bool startEnabled() { return mcDisplay.startButton()->isEnabled(); }
        QString buttonText() { return mcDisplay.startButton()->text(); }
        // A member of the fixture, so voters declared in a test body are destroyed first and their
        // destroyed signals reach a display that still exists.
        tcMeasurementsDisplay mcDisplay;
    };
}

TEST_F(tcMeasureTest, VoteTable)
{
    tcGaugeVoter a;
    tcPanelVoter b;
    // A voter has one vote and a new one replaces it, and Start needs every stored vote to be
    // true. In step three a votes true again, but the false vote of b still blocks. When b turns
    // true in step four, Start is enabled.
    const struct { QObject* mpVoter; bool mbVote; bool mbEnabled; } lvSteps[] = {
        { &a, true, true }, { &b, false, false }, { &a, true, false }, { &b, true, true },
        { &a, false, false }, { &a, true, true },
    };
    int lnStep = 0;
    for (const auto& lcStep : lvSteps)
    {
        mcDisplay.enableStartButton(lcStep.mpVoter, lcStep.mbVote);
        EXPECT_EQ(startEnabled(), lcStep.mbEnabled) << "step " << lnStep++;
    }
    // Writes the button state without touching the stored votes, which are all true at this point.
    // The next vote therefore works the state out afresh and enables Start.
    mcDisplay.setStartEnabled(false);
    EXPECT_FALSE(startEnabled());
    mcDisplay.enableStartButton(&b, true);
    EXPECT_TRUE(startEnabled()) << "the next all-true vote overrides setStartEnabled";
    mcDisplay.setStartEnabled(false);
    mcDisplay.enableStartButton(&a, false);
    mcDisplay.setStartEnabled(true);
    EXPECT_TRUE(startEnabled()) << "setStartEnabled bypasses the votes";
}

TEST_F(tcMeasureTest, DestroyedVoterTakesItsVoteAlong)
{
    tcGaugeVoter a;
    // Created on the heap so that the test chooses when the voter goes.
    auto* lpGone = new tcPanelVoter;
    mcDisplay.enableStartButton(&a, true);
    mcDisplay.enableStartButton(lpGone, false);
    EXPECT_FALSE(startEnabled());
    EXPECT_EQ(mcDisplay.voteCount(), 2);
    mcDisplay.setDebugLevel(1);   // the debug walk names each voter's class
    delete lpGone;
    // Dropping the vote happens within the delete, and the button is worked out again from what is
    // left: the true vote of a.
    EXPECT_EQ(mcDisplay.voteCount(), 1);
    EXPECT_TRUE(startEnabled()) << "a false vote of a voter that is gone no longer blocks Start";
    auto* lpNext = new tcPanelVoter;   // may reuse the address of the one deleted
    mcDisplay.enableStartButton(lpNext, true);
    // a votes again to have the votes evaluated once more. An entry left over from the deleted
    // voter would show here.
    mcDisplay.enableStartButton(&a, true);
    EXPECT_TRUE(startEnabled());
    delete lpNext;
    mcDisplay.setDebugLevel(0);
}

TEST_F(tcMeasureTest, StartEmitsOnceAndCancelAsks)
{
    QSignalSpy lcStart(&mcDisplay, &tcMeasurementsDisplay::sig_start);
    QSignalSpy lcStop(&mcDisplay, &tcMeasurementsDisplay::sig_stop);
    tcModalDriver lcDriver;
    // A click in Start mode emits sig_start and nothing more. The text and the mode change when
    // measureStart is called.
    mcDisplay.startButton()->click();
    EXPECT_EQ(lcStart.count(), 1);
    EXPECT_EQ(buttonText(), "Start") << "the window switches to Cancel when the run really starts";
    EXPECT_EQ(mcDisplay.mode(), 0);

    mcDisplay.measureStart();
    EXPECT_EQ(buttonText(), "Cancel");
    EXPECT_EQ(mcDisplay.startButton()->property("btn_mode").toInt(), 1);
    // The answer must be lined up before the click, because the question blocks inside it. No
    // keeps the run going: no sig_stop, and the button stays on Cancel.
    lcDriver.thenButton(QMessageBox::No);
    mcDisplay.startButton()->click();
    ASSERT_EQ(lcDriver.seen().size(), 1);
    EXPECT_EQ(lcDriver.seen().at(0).msTitle, "quor");
    EXPECT_EQ(lcDriver.seen().at(0).msText, "Are you sure you want to cancel the current measurement?");
    EXPECT_EQ(lcDriver.seen().at(0).mvButtons, QStringList({ "Yes", "No" }));
    EXPECT_EQ(lcStop.count(), 0);
    EXPECT_EQ(buttonText(), "Cancel");

    // Yes emits sig_stop and returns the button to Start at once, without waiting for
    // measureComplete.
    lcDriver.thenButton(QMessageBox::Yes);
    mcDisplay.startButton()->click();
    EXPECT_EQ(lcStop.count(), 1);
    EXPECT_EQ(buttonText(), "Start");
    // Still 1 after two clicks in Cancel mode, so those clicks did not start a run.
    EXPECT_EQ(lcStart.count(), 1);

    mcDisplay.setMode(1);
    mcDisplay.setMode(2);
    EXPECT_EQ(buttonText(), "Cancel") << "setMode(2) changes nothing";
    mcDisplay.measureComplete();
    EXPECT_EQ(buttonText(), "Start");
}

TEST_F(tcMeasureTest, CancelStaysAvailableDuringARunWhateverTheVotes)
{
    tcGaugeVoter lcGauge;
    mcDisplay.enableStartButton(&lcGauge, true);
    mcDisplay.measureStart();
    // The gauge goes away in the middle of the run.
    mcDisplay.enableStartButton(&lcGauge, false);
    // Neither the false vote nor this call may disable the button during a run, as it is the way
    // to cancel. The vote is stored all the same and takes effect after the run.
    mcDisplay.setStartEnabled(false);
    EXPECT_TRUE(startEnabled());
    QSignalSpy lcStop(&mcDisplay, &tcMeasurementsDisplay::sig_stop);
    tcModalDriver lcDriver;
    lcDriver.thenButton(QMessageBox::Yes);
    mcDisplay.startButton()->click();
    EXPECT_EQ(lcStop.count(), 1);
    EXPECT_EQ(buttonText(), "Start");
    EXPECT_FALSE(startEnabled()) << "back in Start mode the stored votes apply";
    // The button was held back by the stored false vote, so a new true vote from the same voter
    // frees it.
    mcDisplay.enableStartButton(&lcGauge, true);
    EXPECT_TRUE(startEnabled());
}

TEST_F(tcMeasureTest, ResultsWidgetTakesTheFillerPlace)
{
    // isVisible() is true only when the parents are visible too, so the display has to be shown
    // for the checks below to mean anything.
    mcDisplay.show();
    QLabel* lpFiller = mcDisplay.findChild<QLabel*>("labelFiller");
    ASSERT_NE(lpFiller, nullptr);
    EXPECT_TRUE(lpFiller->isVisible());
    auto* lpRi = new tcRiResultsWidget;
    auto* lpKvt = new tcKvtResultsWidget;
    QLayout* lpLayout = mcDisplay.findChild<QGroupBox*>("groupBoxMeasure")->layout();
    mcDisplay.setResultsWidget(lpRi);
    // Set twice on purpose. The loop below counts layout items holding the widget, which would be
    // 2 if it were inserted again.
    mcDisplay.setResultsWidget(lpRi);
    EXPECT_TRUE(lpRi->isVisible());
    EXPECT_FALSE(lpFiller->isVisible());
    int lnCount = 0;
    for (int i = 0; i < lpLayout->count(); ++i)
        lnCount += lpLayout->itemAt(i)->widget() == lpRi ? 1 : 0;
    EXPECT_EQ(lnCount, 1) << "the same widget twice is shown once";

    // The widget that is replaced is hidden and not deleted: lpRi is put back further down.
    mcDisplay.setResultsWidget(lpKvt);
    EXPECT_FALSE(lpRi->isVisible());
    EXPECT_TRUE(lpKvt->isVisible());
    mcDisplay.setResultsWidget(nullptr);
    EXPECT_FALSE(lpKvt->isVisible());
    EXPECT_TRUE(lpFiller->isVisible());
    EXPECT_EQ(mcDisplay.resultsWidget(), nullptr);

    // The controller deletes its widget while it is shown.
    mcDisplay.setResultsWidget(lpRi);
    // The display has to forget the widget when it is destroyed. Otherwise resultsWidget() would
    // return a dangling pointer, and the next setResultsWidget would work on it.
    delete lpRi;
    EXPECT_EQ(mcDisplay.resultsWidget(), nullptr);
    mcDisplay.setResultsWidget(lpKvt);
    EXPECT_TRUE(lpKvt->isVisible());
    mcDisplay.setResultsWidget(nullptr);
    // Taking a widget out does not delete it, so the test does. Deleting a QObject also detaches
    // it from a parent it may still have.
    delete lpKvt;
}

TEST_F(tcMeasureTest, TemperatureReadOut)
{
    QPalette lcPalette;
    lcPalette.setColor(QPalette::Base, Qt::red);
    // The caller supplies the palette along with the text, so a colour such as this red base goes
    // to the read-out unchanged.
    mcDisplay.setTemp("25.1", lcPalette);
    mcDisplay.setTempLabel("TB");
    auto* lpTemp = mcDisplay.findChild<QLineEdit*>("lineEditTemp");
    auto* lpLabel = mcDisplay.findChild<QLabel*>("labelTemp");
    EXPECT_EQ(lpTemp->text(), "25.1");
    EXPECT_EQ(lpTemp->palette().color(QPalette::Base), QColor(Qt::red));
    EXPECT_EQ(lpLabel->text(), "TB");
    mcDisplay.setTempEnabled(false);
    EXPECT_FALSE(lpTemp->isEnabled());
    EXPECT_FALSE(lpLabel->isEnabled());
    mcDisplay.clearTemp();
    EXPECT_TRUE(lpTemp->text().isEmpty());
    EXPECT_TRUE(lpLabel->text().isEmpty());
}

TEST(tcResultsWidgets, KvtStatusPaintsOnlyTheStatusLineAndKeepsTheMonospaceReport)
{
    tcKvtResultsWidget lcKvt;
    lcKvt.resize(300, 200);
    lcKvt.show();
    auto* lpStatus = lcKvt.findChild<QLabel*>("labelStatus");
    auto* lpText = lcKvt.findChild<QTextBrowser*>("textBrowser");
    ASSERT_TRUE(lpStatus && lpText);
    // A label fills itself with its Window colour only when this is on. Without it the status
    // colour would sit in the palette unseen.
    EXPECT_TRUE(lpStatus->autoFillBackground());
    EXPECT_EQ(lpStatus->text(), "NO LENS");
    // Two statuses in a row, so that the second has to replace both the text and the colour of the
    // first.
    lcKvt.setStatus("NO LENS", Qt::red);
    lcKvt.setStatus("LENS FOUND", Qt::green);
    EXPECT_EQ(lpStatus->text(), "LENS FOUND");
    // Qt picks the colour group by window state. A colour set for the active group alone would be
    // lost when another window gets the focus.
    for (QPalette::ColorGroup leGroup : { QPalette::Active, QPalette::Inactive, QPalette::Disabled })
        EXPECT_EQ(lpStatus->palette().color(leGroup, QPalette::Window), QColor(Qt::green));
    // A pixel just inside the top right corner shows that the fill is really painted, beyond what
    // the palette says.
    const QImage lcShot = lpStatus->grab().toImage();
    EXPECT_EQ(QColor(lcShot.pixel(lcShot.width() - 2, 1)), QColor(Qt::green));
    EXPECT_NE(lcKvt.palette().color(QPalette::Window), QColor(Qt::green));

    lcKvt.setText("CT       =  0.1234\nBCE      = nan");
    EXPECT_EQ(lcKvt.text(), "CT       =  0.1234\nBCE      = nan");
    // The columns line up: a face that is fixed-pitch on this machine, whatever "Courier New"
    // resolves to here.
    EXPECT_TRUE(QFontInfo(lpText->font()).fixedPitch());
    EXPECT_EQ(lpText->font().pointSize(), 10);
    EXPECT_EQ(lcKvt.windowTitle(), "KVT Results");

    tcRiResultsWidget lcRi;
    lcRi.setRI("1.40123");
    EXPECT_EQ(lcRi.findChild<QLineEdit*>("lineEditLensRI")->text(), "1.40123");
    EXPECT_TRUE(lcRi.findChild<QLineEdit*>("lineEditLensRI")->isReadOnly());
    EXPECT_EQ(lcRi.findChild<QLabel*>("labelLensRI")->text(), "Lens RI");
}

#include "tst_panel_measure.moc"

// Voters that go with the display (the display itself, its own children) and a voter that
// outlives it: deleting the display touches none of its members after they are gone.
TEST(tcMeasurementsDisplayLifetime, VotersThatDieWithTheDisplayLeaveItAlone)
{
    // The display votes for itself, a child of it votes, or both. In the second and third case
    // that vote is false and Start must be disabled.
    const struct { bool mbSelf; bool mbChild; bool mbVote; } lvCases[] = {
        { true, false, true }, { true, false, false }, { false, true, false }, { true, true, true },
    };
    for (const auto& lcCase : lvCases)
    {
        // On the heap, so that the display is deleted inside the loop while lcOutside still lives.
        auto* lpDisplay = new tcMeasurementsDisplay;
        tcGaugeVoter lcOutside;
        lpDisplay->enableStartButton(&lcOutside, true);
        // Its own destroyed signal comes from the QObject destructor, when the members of the
        // derived class are already gone. A slot still connected then would use the destroyed vote
        // list.
        if (lcCase.mbSelf)
            lpDisplay->enableStartButton(lpDisplay, lcCase.mbVote);
        // A child is deleted by the base class destructor, again after the display's own members,
        // so its destroyed signal comes just as late.
        if (lcCase.mbChild)
            lpDisplay->enableStartButton(new tcPanelVoter(lpDisplay), lcCase.mbVote);
        lpDisplay->enableStartButton(lpDisplay->startButton(), true);   // a voter inside the form
        // The outside voter and the button both vote true, so the result equals the vote of the
        // display or its child.
        EXPECT_EQ(lpDisplay->startButton()->isEnabled(), lcCase.mbVote);
        delete lpDisplay;
        // The voter that stays no longer reaches the display.
        EXPECT_EQ(lcOutside.destroyedReceivers(), 0);
    }
}
