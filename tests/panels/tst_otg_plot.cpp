// The OTG plot and the graph page: points drawn from a record, the saturation colour, the
// axes at the zoom base and while zoomed, the threshold staircase and the redraw timer.
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_marker.h>
#include <qwt_plot_canvas.h>

#include "pagesTestSupport.h"
#include "tcOtgPlot.h"
#include "tcPlotWidget.h"
#include "tcPlotZoomer.h"
#include "tcWidgetGraph.h"

namespace
{
    // num_samples keeps the requested count even when it exceeds the array, so a test can claim
    // 5000 samples while only CL_OTG_MAX_SAMPLES are written. The samples run from 100 to 149 over
    // and over, with anPeak at the middle one if more than ten are stored.
    tpDataOtg record(quint32 anSamples, double anScaling, qint16 anPeak = 1000)
    {
        tpDataOtg lpData(new CLOtgData());
        // Fields that are not set below read as zero, so a record does not depend on what the
        // memory held before.
        memset(lpData.data(), 0, sizeof(CLOtgData));
        lpData->scaling = anScaling;
        lpData->num_samples = anSamples;
        const int lnStored = int(qMin<quint32>(anSamples, CL_OTG_MAX_SAMPLES));
        for (int i = 0; i < lnStored; ++i)
            lpData->samples[i] = qint16(100 + (i % 50));
        if (lnStored > 10)
            lpData->samples[lnStored / 2] = anPeak;
        return lpData;
    }

    // Qwt applies a pending axis scale or autoscale only in updateAxes(). Without that call the
    // interval could still be the one from before the last change.
    QwtInterval axis(QwtPlot& arPlot, int anAxis)
    {
        arPlot.updateAxes();
        return arPlot.axisInterval(anAxis);
    }

    int countPixels(const QImage& arImage, const std::function<bool(const QColor&)>& arTest)
    {
        int lnCount = 0;
        for (int y = 0; y < arImage.height(); ++y)
            for (int x = 0; x < arImage.width(); ++x)
                lnCount += arTest(arImage.pixelColor(x, y));
        return lnCount;
    }

    // Restores the program's settings file when a test wrote its own.
    struct tcSettingsFileGuard
    {
        // Members are destroyed after the destructor body, so restoreSettingsFile() runs while the
        // folder still exists and the temporary file is removed afterwards.
        QTemporaryDir mcDir;
        tcSettingsFileGuard() { useSettingsFile(mcDir.filePath("quor.ini")); }
        ~tcSettingsFileGuard() { restoreSettingsFile(); }
        QString file() const { return mcDir.filePath("quor.ini"); }
    };
}

TEST(OtgPlotStaircase, StepsFromEachUsedEntryToTheAxisEnd)
{
    struct tsCase
    {
        const char* mpName;
        QVector<QPair<float, float>> mvEntries;
        QVector<QPointF> mvExpected;
    };
    // An entry's value holds up to its offset, then the curve drops or rises to the next value,
    // and the last value runs on to the axis end at 20. With { 5, 1000 } and { 12, 800 } the level
    // is 1000 from 0 to 5 and 800 from 5 to 20. Entries with offset -1 or value 0 are left out,
    // and if none remains a single point at the axis end with height 0 is expected. Entries are
    // not sorted, so an unsorted list makes the line run backwards.
    const tsCase lvCases[] = {
        { "two steps", { { 5, 1000 }, { 12, 800 } }, { { 0, 1000 }, { 5, 1000 }, { 5, 800 }, { 12, 800 }, { 20, 800 } } },
        { "none", {}, { { 20, 0 } } },
        { "only skipped", { { -1, 1000 }, { 7, 0 } }, { { 20, 0 } } },
        { "skipped between", { { 5, 1000 }, { -1, 300 }, { 12, 800 } },
          { { 0, 1000 }, { 5, 1000 }, { 5, 800 }, { 12, 800 }, { 20, 800 } } },
        { "unsorted kept", { { 12, 800 }, { 5, 1000 } }, { { 0, 800 }, { 12, 800 }, { 12, 1000 }, { 5, 1000 }, { 20, 1000 } } },
    };
    for (const tsCase& lcCase : lvCases)
        EXPECT_EQ(tcPlotWidget::thresholdStaircase(lcCase.mvEntries, 0.0f, 20.0f), lcCase.mvExpected) << lcCase.mpName;
}

TEST(OtgPlotStaircase, SettingsArrayBecomesTheThresholdCurve)
{
    tcSettingsFileGuard lcGuard;
    {
        // The inner block ends the QSettings object, which writes its values out on destruction,
        // before the page reads the file.
        QSettings lcIni(lcGuard.file(), QSettings::IniFormat);
        lcIni.beginGroup("otg");
        lcIni.beginWriteArray("threshold");
        const float lvEntries[][2] = { { 500, 1000 }, { -1, 5 }, { 2000, 800 } };
        for (int i = 0; i < 3; ++i)
        {
            lcIni.setArrayIndex(i);
            lcIni.setValue("offset", lvEntries[i][0]);
            lcIni.setValue("value", lvEntries[i][1]);
        }
        lcIni.endArray();
        lcIni.endGroup();
    }
    tcWidgetGraph lcPage;
    lcPage.slot_updateSettings();
    const QwtPlotCurve* lpCurve = lcPage.plotWidget()->plot()->thresholdCurve();
    // The entry with offset -1 is skipped, and the two used ones give five points: (0, 1000),
    // (500, 1000), (500, 800), (2000, 800) and the end at 4200.
    ASSERT_EQ(lpCurve->dataSize(), 5u);
    EXPECT_EQ(lpCurve->sample(0), QPointF(0, 1000));
    EXPECT_EQ(lpCurve->sample(3), QPointF(2000, 800));
    EXPECT_EQ(lpCurve->sample(4), QPointF(4200, 800));

    // Points given directly replace the curve as they are. Two points stay two, with no steps or
    // end point added.
    lcPage.setThresholdPoints({ { 1, 2 }, { 3, 4 } });
    EXPECT_EQ(lpCurve->dataSize(), 2u);
}

TEST(OtgPlot, DrawsAtMost4096SamplesAtTheirPathLength)
{
    tcOtgPlot lcPlot;
    // The record claims 5000 samples, but the curve stops at 4096. The x value is index times
    // scaling, so the last sample lies at 4095 * 0.001 = 4.095, where the axis ends too.
    lcPlot.setData(record(5000, 0.001));
    ASSERT_EQ(lcPlot.waveformCurve()->dataSize(), 4096u);
    EXPECT_DOUBLE_EQ(lcPlot.waveformCurve()->sample(4095).x(), 4095 * 0.001);
    EXPECT_EQ(lcPlot.waveformCurve()->sample(7).y(), 107.0);
    EXPECT_NEAR(axis(lcPlot, QwtPlot::xBottom).maxValue(), 4.095, 1e-12);
    EXPECT_DOUBLE_EQ(axis(lcPlot, QwtPlot::yLeft).minValue(), 0.0);
    EXPECT_DOUBLE_EQ(axis(lcPlot, QwtPlot::yLeft).maxValue(), 5000.0);

    tpDataOtg lpNegative = record(100, 0.01);
    // Negative samples reach the curve unchanged even though the amplitude axis starts at 0.
    lpNegative->samples[3] = -1200;
    lcPlot.setData(lpNegative);
    EXPECT_EQ(lcPlot.waveformCurve()->sample(3).y(), -1200.0);
}

TEST(OtgPlot, RecordsWithoutUsableSamplesEmptyTheCurveAndKeepTheAxes)
{
    tcOtgPlot lcPlot;
    lcPlot.resize(500, 300);
    lcPlot.show();
    lcPlot.setData(record(2000, 0.002));
    // This axis end is the reference for the loop: a record that cannot be drawn must not move it.
    const double lnXMax = axis(lcPlot, QwtPlot::xBottom).maxValue();
    struct tsCase
    {
        const char* mpName;
        quint32 mnSamples;
        double mnScaling;
    };
    const tsCase lvCases[] = {
        { "no samples", 0, 0.002 },
        { "scaling zero", 2000, 0.0 },
        { "scaling not a number", 2000, std::nan("") },
        { "scaling infinite", 2000, INFINITY },
        { "scaling negative", 2000, -0.002 },
    };
    for (const tsCase& lcCase : lvCases)
    {
        // A good record fills the curve again before each bad one. Otherwise the curve would still
        // be empty from the previous case and the size check would prove nothing.
        lcPlot.setData(record(2000, 0.002));
        lcPlot.setData(record(lcCase.mnSamples, lcCase.mnScaling));
        EXPECT_EQ(lcPlot.waveformCurve()->dataSize(), 0u) << lcCase.mpName;
        EXPECT_DOUBLE_EQ(axis(lcPlot, QwtPlot::xBottom).maxValue(), lnXMax) << lcCase.mpName;
        lcPlot.grab();   // painting an empty curve is fine
    }
    // A single sample lies at x = 0, so an axis that ended at the last sample would have no width.
    // The plot has to keep a positive range here.
    lcPlot.setData(record(1, 0.002));
    EXPECT_EQ(lcPlot.waveformCurve()->dataSize(), 1u);
    EXPECT_GT(axis(lcPlot, QwtPlot::xBottom).width(), 0.0);
    lcPlot.grab();
}

TEST(OtgPlot, SaturatedScansTurnRedAndTheNextScanTurnsBack)
{
    tcOtgPlot lcPlot;
    lcPlot.resize(500, 300);
    lcPlot.setCanvasBackground(Qt::black);
    lcPlot.show();
    // The colour tests accept a range because smoothed line edges blend with the black background.
    // The normal pen colour (0, 179, 242) fits the second test: blue above 200, red below 60,
    // green above 120.
    const auto lfRed = [](const QColor& c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; };
    const auto lfBlue = [](const QColor& c) { return c.blue() > 200 && c.red() < 60 && c.green() > 120; };

    // A saw tooth over the amplitude axis, so the waveform crosses the whole canvas.
    const auto lfSaw = [](qint16 anPeak) {
        tpDataOtg lpData = record(1000, 0.004);
        // The teeth rise from 0 to 99 * 45 = 4455, which stays inside the amplitude axis of 0 to
        // 5000.
        for (int i = 0; i < 1000; ++i)
            lpData->samples[i] = qint16((i % 100) * 45);
        // Sample 500 would be 0 in the saw tooth. It alone carries the peak, so one sample over
        // the limit is enough to colour the whole curve.
        lpData->samples[500] = anPeak;
        return lpData;
    };
    // The two peaks lie on either side of the limit: 29501 counts as saturated and 29500 does not.
    // The red scan comes first, so the second one also shows that the colour is set back.
    lcPlot.setData(lfSaw(29501));
    EXPECT_EQ(lcPlot.waveformCurve()->pen().color(), QColor(Qt::red));
    QImage lcImage = lcPlot.canvas()->grab().toImage();
    EXPECT_GT(countPixels(lcImage, lfRed), 100);
    EXPECT_EQ(countPixels(lcImage, lfBlue), 0);

    lcPlot.setData(lfSaw(29500));
    EXPECT_EQ(lcPlot.waveformCurve()->pen().color(), QColor(0, 179, 242));
    lcImage = lcPlot.canvas()->grab().toImage();
    EXPECT_EQ(countPixels(lcImage, lfRed), 0);
    EXPECT_GT(countPixels(lcImage, lfBlue), 100);
}

TEST(OtgPlot, ZoomedAxesStayWhileScansArriveUntilZoomOutFull)
{
    tcOtgPlot lcPlot;
    lcPlot.resize(500, 300);
    lcPlot.show();
    lcPlot.setData(record(1000, 0.004));
    // The rectangle is given as left, top, width and height, so the view covers x from 1 to 2 and
    // y from 100 to 300.
    lcPlot.zoomer()->zoom(QRectF(1.0, 100.0, 1.0, 200.0));
    EXPECT_EQ(lcPlot.zoomer()->zoomRectIndex(), 1u);
    // The markers' symbols move to the right and top edges of the zoomed view.
    EXPECT_DOUBLE_EQ(lcPlot.yThresholdMarker()->xValue(), 2.0);
    EXPECT_DOUBLE_EQ(lcPlot.xThresholdMarker()->yValue(), 300.0);

    // Unzoomed, this record would reach 2999 * 0.002 = 5.998. While zoomed, the new data must
    // leave both axes alone.
    lcPlot.setData(record(3000, 0.002));
    EXPECT_DOUBLE_EQ(axis(lcPlot, QwtPlot::xBottom).minValue(), 1.0);
    EXPECT_DOUBLE_EQ(axis(lcPlot, QwtPlot::xBottom).maxValue(), 2.0);
    EXPECT_DOUBLE_EQ(axis(lcPlot, QwtPlot::yLeft).maxValue(), 300.0);

    lcPlot.ZoomOutFull();
    EXPECT_EQ(lcPlot.zoomer()->zoomRectIndex(), 0u);
    // The full view is still that of the record drawn before zooming, 999 * 0.004 = 3.996. The
    // scan that arrived while zoomed did not change the zoom base.
    EXPECT_NEAR(axis(lcPlot, QwtPlot::xBottom).maxValue(), 3.996, 1e-9);
    EXPECT_DOUBLE_EQ(axis(lcPlot, QwtPlot::yLeft).maxValue(), 5000.0);
    EXPECT_NEAR(lcPlot.yThresholdMarker()->xValue(), 3.996, 1e-9);

    // Two zooms put two rectangles on the stack, so one step out returns to the first, which
    // starts at x = 1.0, and not to the base.
    lcPlot.zoomer()->zoom(QRectF(1.0, 0.0, 1.0, 500.0));
    lcPlot.zoomer()->zoom(QRectF(1.2, 0.0, 0.5, 500.0));
    lcPlot.ZoomOutStep();
    EXPECT_EQ(lcPlot.zoomer()->zoomRectIndex(), 1u);
    EXPECT_DOUBLE_EQ(axis(lcPlot, QwtPlot::xBottom).minValue(), 1.0);
}

TEST(OtgPlot, VerticalAutoscaleFitsTheVisibleSamplesOrZeroWhenNone)
{
    tcOtgPlot lcPlot;
    lcPlot.resize(500, 300);
    lcPlot.show();
    lcPlot.setData(record(1000, 0.004, 3000));   // 100..149, one peak of 3000 at sample 500
    lcPlot.AutoScale();
    EXPECT_EQ(lcPlot.zoomer()->zoomRectIndex(), 1u);
    // The range leaves room around the visible samples: the smallest, 100, times 0.75 gives 75 and
    // the largest, 3000, times 1.25 gives 3750. The path length axis keeps its extent.
    EXPECT_NEAR(axis(lcPlot, QwtPlot::yLeft).minValue(), 75.0, 1e-3);
    EXPECT_NEAR(axis(lcPlot, QwtPlot::yLeft).maxValue(), 3750.0, 1e-3);
    EXPECT_NEAR(axis(lcPlot, QwtPlot::xBottom).maxValue(), 3.996, 1e-4);

    lcPlot.ZoomOutFull();
    lcPlot.zoomer()->zoom(QRectF(100.0, 0.0, 10.0, 500.0));   // beyond the last sample
    lcPlot.AutoScale();
    // No sample lies between x = 100 and 110, so the amplitude axis collapses to 0..0. The grab
    // afterwards makes sure that painting copes with an axis of no height.
    EXPECT_DOUBLE_EQ(axis(lcPlot, QwtPlot::yLeft).minValue(), 0.0);
    EXPECT_DOUBLE_EQ(axis(lcPlot, QwtPlot::yLeft).maxValue(), 0.0);
    lcPlot.grab();
}

TEST(OtgPlot, ContextMenuOffersAutoscaleAndZoomOut)
{
    tcOtgPlot lcPlot;
    lcPlot.show();
    const QStringList lvTexts = popupMenuTexts([&] {
        // sendEvent delivers the event at once, so the plot's handler runs inside the function
        // handed to popupMenuTexts.
        QContextMenuEvent lcEvent(QContextMenuEvent::Mouse, QPoint(10, 10), lcPlot.mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(&lcPlot, &lcEvent);
    });
    EXPECT_EQ(lvTexts, QStringList({ "Vertical Autoscale", "Zoom out Full", "Zoom out Step" }));
}

TEST(GraphPage, DrawsOnlyTheLatestOfSeveralRecordsOnTheNextTick)
{
    tcWidgetGraph lcPage;
    lcPage.show();
    tcPlotWidget* lpWidget = lcPage.plotWidget();
    EXPECT_EQ(lcPage.findChild<tcPlotWidget*>("graph"), lpWidget);
    // Ticks without a record draw nothing: two ticks seen, the first handled in full.
    tcTimerEventCounter lcTicks;
    lpWidget->installEventFilter(&lcTicks);
    ASSERT_TRUE(waitUntil([&] { return lcTicks.mnEvents >= 2; }));
    lpWidget->removeEventFilter(&lcTicks);
    EXPECT_EQ(lpWidget->redrawCount(), 0);

    // The event loop does not run inside this loop, so no timer tick falls between the five
    // records. The first draw must therefore show the last one, with 500 samples.
    for (quint32 n = 100; n <= 500; n += 100)
        lcPage.slot_onChannelUpdate(record(n, 0.01));
    ASSERT_TRUE(waitUntil([&] { return lpWidget->redrawCount() >= 1; }));
    EXPECT_EQ(lpWidget->plot()->waveformCurve()->dataSize(), 500u);
    const qint64 lnDraws = lpWidget->redrawCount();
    // The stored record is drawn again on later ticks.
    ASSERT_TRUE(waitUntil([&] { return lpWidget->redrawCount() > lnDraws; }));
}
