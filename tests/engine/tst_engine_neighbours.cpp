// What the engine uses of its neighbours: the image view's overlays, the RI results widget
// and the debug-level dialog.
#include <QAction>
#include <QPainter>
#include <QTreeWidget>

#include "engineTestEnv.h"
#include "tcCalcEngine.h"
#include "tcDebugLevelDlg.h"
#include "tcImageDecorator.h"
#include "tcImageFrame.h"
#include "tcRiResultsWidget.h"

namespace
{
class tcCountingDecorator : public tcImageDecorator
{
public:
    explicit tcCountingDecorator(tcImageFrame* apFrame, bool abWithAction) : tcImageDecorator(apFrame)
    {
        if (abWithAction)
        {
            mpAction = new QAction("Show", this);
            mpAction->setCheckable(true);
        }
    }
    void paint(QPainter* apPainter) override
    {
        ++mnPainted;
        apPainter->setPen(Qt::red); // changed state must not leak to the next overlay
    }
    int mnPainted = 0;
};

class tcNamedSource : public tcDebugSource
{
public:
    tcNamedSource(const char* apName, const QString& acKey) : tcDebugSource(apName) { setKey(acKey); }
};
} // namespace

class tcNeighbourTest : public tcSettingsFixture
{
};

TEST_F(tcNeighbourTest, OverlaysAreDrawnWhenShownAndLeaveWithTheirObject)
{
    tcImageFrame lcFrame;
    lcFrame.resize(64, 48);
    auto* lpAlways = new tcCountingDecorator(&lcFrame, false);
    auto* lpOptional = new tcCountingDecorator(&lcFrame, true);
    lcFrame.addDecorator(lpAlways);
    lcFrame.addDecorator(lpOptional);
    lcFrame.addDecorator(lpAlways);
    EXPECT_EQ(lcFrame.decorators().size(), 3) << "an overlay added twice is listed twice";

    QImage lcImage(64, 48, QImage::Format_ARGB32);
    lcFrame.render(&lcImage);
    EXPECT_EQ(lpAlways->mnPainted, 2) << "and drawn twice";
    EXPECT_EQ(lpOptional->mnPainted, 0) << "an overlay with an unchecked action is not drawn";
    lpOptional->action()->setChecked(true);
    lcFrame.render(&lcImage);
    EXPECT_EQ(lpOptional->mnPainted, 1);

    delete lpOptional;
    EXPECT_EQ(lcFrame.decorators(), QList<tcImageDecorator*>({lpAlways, lpAlways}));
    tcImageDecorator* lpBase = lpAlways;
    delete lpBase;
    EXPECT_TRUE(lcFrame.decorators().isEmpty());

    // An overlay that outlives its view does not reach back into it.
    auto* lpFrame = new tcImageFrame;
    auto* lpOrphan = new tcCountingDecorator(lpFrame, false);
    lpFrame->addDecorator(lpOrphan);
    delete lpFrame;
    EXPECT_EQ(lpOrphan->frame(), nullptr);
    delete lpOrphan;

    // An overlay made for another view is dropped from this one too when it goes.
    tcImageFrame lcOther;
    auto* lpForeign = new tcCountingDecorator(&lcOther, false);
    lcFrame.addDecorator(lpForeign);
    delete lpForeign;
    EXPECT_TRUE(lcFrame.decorators().isEmpty());
    lcFrame.render(&lcImage);

    // The refractive-index engine's only overlay is the cuvette map's.
    tcCalcEngine lcEngine;
    lcEngine.addDecorators(&lcFrame);
    ASSERT_EQ(lcFrame.decorators().size(), 1);
    ASSERT_NE(lcFrame.decorators().first()->action(), nullptr);
    EXPECT_EQ(lcFrame.decorators().first()->action()->text(), QString("Show Mapping"));
}

TEST_F(tcNeighbourTest, ResultsWidgetReachesTheWindowAndMayDieFirst)
{
    tcCalcEngine lcEngine;
    QWidget* lpShown = nullptr;
    QObject::connect(&lcEngine, &tcCalcEngine::sig_controller_results_widget, [&](QWidget* w) { lpShown = w; });
    lcEngine.start(tcCalcEngine::eCalcRI);
    auto* lpWidget = qobject_cast<tcRiResultsWidget*>(lpShown);
    ASSERT_NE(lpWidget, nullptr);
    lpWidget->setRI("1.23456");
    EXPECT_EQ(lpWidget->ri(), "1.23456");
    lcEngine.cancel();
    lcEngine.start(tcCalcEngine::eCalcRI);
    EXPECT_EQ(lpWidget->ri(), "") << "cleared at every start";
    delete lpWidget; // the window destroys it; the controller forgets it
    lcEngine.cancel();
    lcEngine.start(tcCalcEngine::eCalcRI);
    EXPECT_EQ(lpShown, nullptr);
    lcEngine.start(tcCalcEngine::eCalcNone);
    EXPECT_EQ(lpShown, nullptr);
}

TEST_F(tcNeighbourTest, DebugLevelDialogListsAndSetsLevels)
{
    auto a = std::make_unique<tcNamedSource>("tcDlgTestSource", "first key");
    auto b = std::make_unique<tcNamedSource>("tcDlgTestSource", "second");
    auto other = std::make_unique<tcNamedSource>("tcDlgOtherSource", "x");
    tcDebugLevelDlg lcDlg;
    lcDlg.show();
    QList<QTreeWidgetItem*> lvTop = lcDlg.tree()->findItems("tcDlgTestSource", Qt::MatchExactly);
    ASSERT_EQ(lvTop.size(), 1);
    QTreeWidgetItem* lpTop = lvTop.first();
    ASSERT_EQ(lpTop->childCount(), 2);
    EXPECT_EQ(lpTop->child(0)->text(0), "second") << "newest first";
    EXPECT_EQ(lpTop->child(1)->text(0), "first_key");
    EXPECT_EQ(lpTop->child(1)->text(1), "0");

    // An edit is opened by a double click on the level.
    emit lcDlg.tree()->itemDoubleClicked(lpTop->child(1), 1);
    lpTop->child(1)->setText(1, "2");
    EXPECT_EQ(a->debugLevel(), 2);
    EXPECT_EQ(b->debugLevel(), 0);
    EXPECT_EQ(other->debugLevel(), 0);
    QCoreApplication::processEvents();

    // A source gone since the rows were filled is simply not found; its row stays until
    // the dialog closes.
    lpTop = lcDlg.tree()->findItems("tcDlgTestSource", Qt::MatchExactly).first();
    EXPECT_EQ(lpTop->child(1)->text(1), "2");
    b.reset();
    emit lcDlg.tree()->itemDoubleClicked(lpTop->child(0), 1);
    lpTop->child(0)->setText(1, "1");
    QCoreApplication::processEvents();
    lpTop = lcDlg.tree()->findItems("tcDlgTestSource", Qt::MatchExactly).first();
    EXPECT_EQ(lpTop->childCount(), 2);
    EXPECT_EQ(a->debugLevel(), 2);
    // A text that is no number sets level 0.
    emit lcDlg.tree()->itemDoubleClicked(lpTop->child(1), 1);
    lpTop->child(1)->setText(1, "abc");
    QCoreApplication::processEvents();
    EXPECT_EQ(a->debugLevel(), 0);
}
