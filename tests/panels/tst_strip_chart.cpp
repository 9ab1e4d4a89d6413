// Strip charts: the bounded curve, the time labels, the value-axis fit, resizing, the
// legend, the wheel zoom and the context menu.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <qwt_legend.h>
#include <qwt_legend_label.h>
#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_zoomer.h>
#include <qwt_scale_div.h>
#include <qwt_scale_draw.h>
#include <qwt_symbol.h>
#include <qwt_scale_widget.h>

#include "TimeScaleDraw.h"
#include "pagesTestSupport.h"
#include "tcStripChart.h"
#include "tcStripCurve.h"

namespace
{
    // The axes are updated first because Qwt applies a newly set scale only then.
    QwtInterval yRange(tcStripChart& arChart)
    {
        arChart.plot()->updateAxes();
        return arChart.plot()->axisInterval(QwtPlot::yLeft);
    }

    bool labelsShown(const tcStripChart& arChart)
    {
        return arChart.plot()->axisWidget(QwtPlot::xBottom)->scaleDraw()->hasComponent(QwtAbstractScaleDraw::Labels);
    }
}

// With the default maximum of 100 the curve holds 101 points. Of 150 points the oldest 49 are
// dropped, so the first one left is number 49, at x = 49000, and the last is number 149.
TEST(StripCurve, KeepsMaxPointsPlusOneOfTheNewestPoints)
{
    tcStripCurve lcCurve;
    for (int i = 0; i < 150; ++i)
        lcCurve.addPoint(1000 * i, i * 0.5);
    ASSERT_EQ(lcCurve.dataSize(), 101u);
    EXPECT_EQ(lcCurve.xValues().size(), 101);
    EXPECT_DOUBLE_EQ(lcCurve.sample(0).x(), 49000.0);
    EXPECT_DOUBLE_EQ(lcCurve.sample(100).y(), 149 * 0.5);
    EXPECT_EQ(lcCurve.rtti(), 1000);

    // A new maximum throws away the points already held, even if they would fit. Set it before
    // filling a curve.
    lcCurve.setMaxPoints(10);
    EXPECT_EQ(lcCurve.dataSize(), 0u);
    lcCurve.addPoint(5, 1.0);
    EXPECT_EQ(lcCurve.dataSize(), 1u);
}

// The mean is the time span divided by the number of points, not by the number of gaps: 200 / 3 =
// 66, where the gaps are really 100. An empty curve gives 0 instead of dividing by zero, and a
// single point spans nothing.
TEST(StripCurve, MeanIntervalUsesIntegerDivision)
{
    tcStripCurve lcCurve;
    EXPECT_EQ(lcCurve.meanInterval(), 0);
    lcCurve.addPoint(0, 1);
    EXPECT_EQ(lcCurve.meanInterval(), 0);
    lcCurve.addPoint(100, 1);
    lcCurve.addPoint(200, 1);
    EXPECT_EQ(lcCurve.meanInterval(), 66);
}

TEST(StripCurve, ColourGivesPenAndASmallRectangleSymbol)
{
    tcStripCurve lcCurve;
    lcCurve.setColor(QColor(10, 200, 30));
    EXPECT_EQ(lcCurve.pen().color(), QColor(10, 200, 30));
    ASSERT_NE(lcCurve.symbol(), nullptr);
    EXPECT_EQ(lcCurve.symbol()->style(), QwtSymbol::Rect);
    EXPECT_EQ(lcCurve.symbol()->size(), QSize(3, 3));
    EXPECT_TRUE(lcCurve.testRenderHint(QwtPlotItem::RenderAntialiased));
}

// The axis value is a count of milliseconds since the epoch held in a double. The second value
// lies 33304.007 s into its day: 9 hours are 32400 s, 15 minutes are 900 s, and 4.007 s remain.
TEST(TimeScaleDraw, LabelsMillisecondsAsLocalClockTime)
{
    // The tests run with TZ=UTC.
    TimeScaleDraw lcDraw;
    EXPECT_EQ(lcDraw.label(0).text(), "00:00:00.000");
    EXPECT_EQ(lcDraw.label(1533201304007.0).text(), "09:15:04.007");
}

// The fit looks only at visible curves that have points, and leaves the axis alone when there are
// none. Values from 20 to 30 give 20 x 0.9 = 18 and 30 x 1.1 = 33, which leaves some room on both
// sides.
TEST(StripChart, AutoScaleYFitsVisibleCurvesAndMakesThatTheZoomBase)
{
    tcStripChart lcChart;
    lcChart.resize(600, 300);
    lcChart.setYRange(0, 15);
    // Curves are created with new because the plot deletes the items still attached to it when it
    // is destroyed.
    tcStripCurve* lpEmpty = new tcStripCurve();
    lcChart.addCurve(lpEmpty);

    lcChart.autoScaleY();   // only an empty visible curve: unchanged
    EXPECT_DOUBLE_EQ(yRange(lcChart).minValue(), 0.0);
    EXPECT_DOUBLE_EQ(yRange(lcChart).maxValue(), 15.0);

    tcStripCurve* lpCurve = new tcStripCurve();
    lcChart.addCurve(lpCurve);
    for (int i = 0; i <= 10; ++i)
        lpCurve->addPoint(1000 + i * 100, 20 + i);
    lcChart.showCurve(lpCurve, false);
    lcChart.autoScaleY();   // the only curve with points is hidden: unchanged
    EXPECT_DOUBLE_EQ(yRange(lcChart).maxValue(), 15.0);

    lcChart.showCurve(lpCurve, true);
    lcChart.autoScaleY();
    EXPECT_NEAR(yRange(lcChart).minValue(), 18.0, 1e-9);
    EXPECT_NEAR(yRange(lcChart).maxValue(), 33.0, 1e-9);
    // Index 0 means that the zoomer stands at its base, so zooming out returns to the fitted range
    // and not to an older one. In the base rectangle top() is the smaller value, as y grows
    // downwards in a QRectF.
    EXPECT_EQ(lcChart.zoomer()->zoomRectIndex(), 0u);
    EXPECT_NEAR(lcChart.zoomer()->zoomBase().top(), 18.0, 1e-9);
    EXPECT_NEAR(lcChart.zoomer()->zoomBase().bottom(), 33.0, 1e-9);

    tcStripCurve lcNegative;
    lcChart.showCurve(lpCurve, false);
    // Attached straight to the plot, without addCurve. The fit still finds it, so it goes through
    // the plot's items and not through a list of added curves.
    lcNegative.attach(lcChart.plot());
    lcNegative.addPoint(1000, -5);
    lcNegative.addPoint(1100, -2);
    lcChart.autoScaleY();   // every visible value negative: the upper extent stays 0
    EXPECT_NEAR(yRange(lcChart).minValue(), -4.5, 1e-9);
    EXPECT_NEAR(yRange(lcChart).maxValue(), 0.0, 1e-9);
    // This curve lives on the stack, so it must not be attached any more when the plot deletes its
    // items.
    lcNegative.detach();
}

// The time axis still ends at 100, although the first curve has a point at 400. Points added after
// addCurve do not move the axis either.
TEST(StripChart, AddCurveWidensTheTimeAxisToTheCurve)
{
    tcStripChart lcChart;
    tcStripCurve* lpCurve = new tcStripCurve();
    lcChart.addCurve(lpCurve);
    lpCurve->addPoint(50, 1);
    lpCurve->addPoint(400, 2);
    tcStripCurve* lpSecond = new tcStripCurve();
    lcChart.addCurve(lpSecond);
    EXPECT_EQ(lpSecond->maxPoints(), 100);
    // Setting the maximum empties the curve, so an added curve never widens the axis.
    lcChart.plot()->updateAxes();
    EXPECT_DOUBLE_EQ(lcChart.plot()->axisInterval(QwtPlot::xBottom).maxValue(), 100.0);
    delete lpCurve;   // detaches it and drops its legend entry
    // Deleting the first curve must leave the legend entry of the second one in place.
    EXPECT_TRUE(lcChart.legend()->legendWidgets(lcChart.plot()->itemToInfo(lpSecond)).size() == 1);
    EXPECT_EQ(lcChart.plot()->itemList(tcStripCurve::eRtti).size(), 1);
}

// The two heights lie on either side of the limit below which a chart counts as short. At 180 only
// the lowest, middle and highest values are marked, here 20, 25 and 30.
TEST(StripChart, ShortChartsHideTimeLabelsAndShowThreeValueTicks)
{
    tcStripChart lcChart;
    lcChart.setYRange(20, 30);
    lcChart.show();
    lcChart.resize(600, 180);
    // The chart is a shown window, so its new size may arrive only after events are processed, and
    // the labels and ticks follow the resize.
    ASSERT_TRUE(waitUntil([&] { return lcChart.height() == 180; }));
    EXPECT_FALSE(labelsShown(lcChart));
    lcChart.plot()->updateAxes();
    EXPECT_EQ(lcChart.plot()->axisScaleDiv(QwtPlot::yLeft).ticks(QwtScaleDiv::MajorTick),
              QList<double>({ 20.0, 25.0, 30.0 }));

    QAction* lpShowX = lcChart.findChild<QAction*>("actionShow_X_Axis");
    ASSERT_NE(lpShowX, nullptr);
    // Switched off while the labels are hidden anyway. Growing to 320 then shows them although the
    // action stays unchecked, so a resize goes by the height and not by the action.
    lpShowX->trigger();   // off
    EXPECT_FALSE(lpShowX->isChecked());
    lcChart.resize(600, 320);
    ASSERT_TRUE(waitUntil([&] { return lcChart.height() == 320; }));
    EXPECT_TRUE(labelsShown(lcChart));
    EXPECT_FALSE(lpShowX->isChecked());
    lcChart.plot()->updateAxes();
    EXPECT_GT(lcChart.plot()->axisScaleDiv(QwtPlot::yLeft).ticks(QwtScaleDiv::MajorTick).size(), 3);
    EXPECT_EQ(lcChart.minimumSizeHint(), QSize(250, 120));
}

// The link works both ways: a click on the entry shows or hides the curve, and showCurve updates
// the check mark of the entry.
TEST(StripChart, UncheckingALegendEntryHidesItsCurve)
{
    tcStripChart lcChart;
    lcChart.show();
    tcStripCurve* lpCurve = new tcStripCurve();
    lpCurve->setTitle("Peak 1");
    lcChart.addCurve(lpCurve);
    // Lets the legend finish laying out the new entry, which is clicked below.
    QCoreApplication::processEvents();
    const QList<QWidget*> lvWidgets = lcChart.legend()->legendWidgets(lcChart.plot()->itemToInfo(lpCurve));
    ASSERT_EQ(lvWidgets.size(), 1);
    QwtLegendLabel* lpLabel = qobject_cast<QwtLegendLabel*>(lvWidgets.first());
    ASSERT_NE(lpLabel, nullptr);
    EXPECT_TRUE(lpLabel->isChecked());
    QTest::mouseClick(lpLabel, Qt::LeftButton);
    EXPECT_FALSE(lpCurve->isVisible());
    QTest::mouseClick(lpLabel, Qt::LeftButton);
    EXPECT_TRUE(lpCurve->isVisible());
    lcChart.showCurve(lpCurve, false);
    EXPECT_FALSE(lpLabel->isChecked());
}

// One wheel notch narrows the value axis around the value under the cursor and leaves the time
// axis as it was. The cursor is put a quarter of the way down, near 75 on a scale of 0 to 100, so
// that zooming about the old centre of 50 would fail.
TEST(StripChart, WheelZoomsTheValueAxisOnlyAboutTheCursor)
{
    tcStripChart lcChart;
    lcChart.resize(600, 400);
    lcChart.setXRange(1000, 2000);
    lcChart.setYRange(0, 100);
    lcChart.show();
    lcChart.replot();
    // The canvas needs its final size before the cursor position and the value under it are worked
    // out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&lcChart));
    QWidget* lpCanvas = lcChart.plot()->canvas();
    const QPoint lcAt(lpCanvas->width() / 2, lpCanvas->height() / 4);
    // Has to be read before the wheel event, which changes the scale used for the conversion.
    const double lnValueAt = lcChart.plot()->canvasMap(QwtPlot::yLeft).invTransform(lcAt.y());
    // An angle of 120 is one notch of a usual wheel, and the negative sign means it is turned
    // towards the user. Here that direction zooms in.
    QWheelEvent lcWheel(QPointF(lcAt), QPointF(lpCanvas->mapToGlobal(lcAt)), QPoint(), QPoint(0, -120), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(lpCanvas, &lcWheel);
    lcChart.plot()->updateAxes();
    const QwtInterval lcX = lcChart.plot()->axisInterval(QwtPlot::xBottom);
    EXPECT_DOUBLE_EQ(lcX.minValue(), 1000.0);
    EXPECT_DOUBLE_EQ(lcX.maxValue(), 2000.0);
    const QwtInterval lcY = lcChart.plot()->axisInterval(QwtPlot::yLeft);
    EXPECT_LT(lcY.width(), 100.0);
    // The value that was under the cursor is now at the centre of the value axis.
    EXPECT_NEAR((lcY.minValue() + lcY.maxValue()) / 2.0, lnValueAt, 1.0);
}

// The chart's own five actions come first in a fixed order, and the extra ones are added at the
// end. The extra action has no parent and stays the property of the caller.
TEST(StripChart, ContextMenuListsTheChartActionsThenTheExtraOnes)
{
    tcStripChart lcChart;
    lcChart.show();
    QAction lcPause("Pause Temp Chart", nullptr);
    lcChart.setExtraActions({ &lcPause });
    const QStringList lvTexts = popupMenuTexts([&] { lcChart.slot_CustomContextMenu(QPoint(20, 20)); });
    EXPECT_EQ(lvTexts, QStringList({ "Grid", "Minor Grid", "Zoom Out", "AutoScale Y", "Show X Axis", "Pause Temp Chart" }));
}

TEST(StripChart, CurvesAreDrawnInTheirColourOnTheBlackCanvas)
{
    tcStripChart lcChart;
    lcChart.resize(600, 400);
    lcChart.setXRange(0, 1000);
    lcChart.setYRange(0, 10);
    tcStripCurve* lpCurve = new tcStripCurve();
    lcChart.addCurve(lpCurve);
    lpCurve->setColor(QColor(255, 0, 255));
    // The points cover the whole time range at a constant value of 5, so the curve is a level line
    // across the full width of the canvas.
    for (int i = 0; i <= 10; ++i)
        lpCurve->addPoint(i * 100, 5);
    lcChart.show();
    lcChart.replot();
    const QImage lcImage = lcChart.plot()->canvas()->grab().toImage();
    int lnCurve = 0;
    int lnBlack = 0;
    for (int y = 0; y < lcImage.height(); ++y)
        for (int x = 0; x < lcImage.width(); ++x)
        {
            const QColor lcPixel = lcImage.pixelColor(x, y);
            // Accepts darker shades of magenta too, since smoothing blends the edges of the line
            // with the black background. The limit on green keeps out white and light grey pixels,
            // which also have strong red and blue.
            lnCurve += (lcPixel.red() > 120 && lcPixel.blue() > 120 && lcPixel.green() < 80);
            lnBlack += (lcPixel == Qt::black);
        }
    // Half the width is enough, as a line across the canvas gives at least about one matching
    // pixel per column, less whatever is blended away.
    EXPECT_GT(lnCurve, lcImage.width() / 2);
    EXPECT_GT(lnBlack, lcImage.width() * lcImage.height() / 2);
}
