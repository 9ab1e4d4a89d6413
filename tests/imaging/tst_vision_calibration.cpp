// Camera calibration from one drawn image of a circle grid or a chessboard under a known
// camera with distortion and noise: the model, its transforms, corrected images, the model
// file, and the calibration object with its settings and files.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "tcCalibrationModel.h"
#include "tcCameraCalibration.h"
#include "tcCorrectionFrame.h"
#include "tcGridDetector.h"
#include "tcImageCorrector.h"
#include "tcSettings.h"
#include "tcSyntheticCamera.h"
#include "tnGreyBlend.h"
#include "tnVision.h"

namespace
{
const int cnRows = 14, cnCols = 18;
const double cnSpacing = 1.0;

tcGridSpec circleGrid()
{
    tcGridSpec g;
    g.rows = cnRows;
    g.cols = cnCols;
    g.colSpacing = g.rowSpacing = cnSpacing;
    g.kind = tcGridSpec::eCircleGrid;
    return g;
}

tcSyntheticCamera aimedCamera(const QPointF& acAt)
{
    tcSyntheticCamera c;
    c.aimAt(acAt);
    return c;
}

QImage circleGridImage(const tcSyntheticCamera& c, double anNoise = 3.0)
{
    QImage i = c.render([](const QPointF& w) { return circleGridShade(w, cnRows, cnCols, cnSpacing, 0.25); });
    addNoise(&i, anNoise, 7);
    return i;
}

// Worst distance, in pixels of the true camera, between the model's world point of a pixel
// and the true one, over the pixels that see the grid's area.
double worstPixelToWorld(const tcCalibrationModel& m, const tcSyntheticCamera& c, const QRectF& acArea,
                         const QPoint& acOrigin = QPoint())
{
    const double lnPpm = c.f / c.tz;
    double lnWorst = 0;
    for (int v = 0; v < c.size.height(); v += 16)
        for (int u = 0; u < c.size.width(); u += 16)
        {
            QPointF lcTrue;
            if (!c.unproject(QPointF(u, v), &lcTrue) || !acArea.contains(lcTrue))
                continue;
            const QPointF e = m.pixelToWorld(QPointF(u, v) + QPointF(acOrigin)) - lcTrue;
            lnWorst = std::max(lnWorst, std::hypot(e.x(), e.y()) * lnPpm);
        }
    return lnWorst;
}

// The scale the operator sees: the image diagonal in pixels over its length in millimetres.
double trueDiagonalScale(const tcSyntheticCamera& c)
{
    QPointF a, b;
    c.unproject(QPointF(0, 0), &a);
    c.unproject(QPointF(c.size.width() - 1, c.size.height() - 1), &b);
    return std::hypot(c.size.width() - 1.0, c.size.height() - 1.0) / std::hypot(b.x() - a.x(), b.y() - a.y());
}

class tcVisionCalibrationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mcDir.isValid());
        // Diagnostic images go to temporary folders.
        qputenv("TMP", mcDir.path().toLocal8Bit());
        mcOldCwd = QDir::currentPath();
        QDir::setCurrent(mcDir.path());
        mcSettingsFile = mcDir.filePath("quor.ini");
        mcPreviousSettings = gsSettingsFile;
        tcSettings::setSettingsFile(mcSettingsFile);
    }
    void TearDown() override
    {
        QDir::setCurrent(mcOldCwd);
        tcSettings::setSettingsFile(mcPreviousSettings);
    }
    void storeTarget(const tcGridSpec& g)
    {
        QSettings s(mcSettingsFile, QSettings::IniFormat);
        s.beginGroup("CameraCalibration");
        s.setValue("offsetX_mm", g.offsetX);
        s.setValue("offsetY_mm", g.offsetY);
        s.setValue("offsetZ_mm", g.offsetZ);
        s.setValue("colSpacing_mm", g.colSpacing);
        s.setValue("rowSpacing_mm", g.rowSpacing);
        s.setValue("numRows", g.rows);
        s.setValue("numCols", g.cols);
        s.setValue("calTarget", g.kind);
        s.endGroup();
    }
    QTemporaryDir mcDir;
    QString mcOldCwd, mcSettingsFile, mcPreviousSettings;
};

// The grey blend's vector widths from one up to the widest this processor has.
std::vector<tnGreyBlend::teWidth> widthsFrom(tnGreyBlend::teWidth aeFirst)
{
    std::vector<tnGreyBlend::teWidth> lvWidths;
    for (int k = aeFirst; k <= tnGreyBlend::width(); ++k)
        lvWidths.push_back(tnGreyBlend::teWidth(k));
    return lvWidths;
}
} // namespace

TEST_F(tcVisionCalibrationTest, CircleGridAndChessboardRecoverTheCamera)
{
    struct tcCase
    {
        const char* name;
        tcGridSpec grid;
        QImage image;
        tcSyntheticCamera camera;
    };
    tcGridSpec lcBoard = circleGrid();
    lcBoard.kind = tcGridSpec::eChessboard;
    lcBoard.rows = 12;
    lcBoard.cols = 16;
    const tcSyntheticCamera lcGridCam = aimedCamera(QPointF(8.5, 6.5));
    const tcSyntheticCamera lcBoardCam = aimedCamera(QPointF(7.5, 5.5));
    QImage lcBoardImage = lcBoardCam.render([](const QPointF& w) { return chessboardShade(w, 12, 16, cnSpacing); });
    addNoise(&lcBoardImage, 3.0, 11);
    const QVector<tcCase> lvCases = {{"circle grid", circleGrid(), circleGridImage(lcGridCam), lcGridCam},
                                     {"chessboard", lcBoard, lcBoardImage, lcBoardCam}};
    for (const tcCase& c : lvCases)
    {
        tcCalibrationModel m;
        QString lcMessage;
        ASSERT_EQ(tcCalibrationModel::calibrate(c.image, c.grid, QPoint(), &m, &lcMessage), tcCalibrationModel::eCalibrated)
            << c.name << ": " << lcMessage.toStdString();
        EXPECT_LT(m.rmsPixels(), 0.15) << c.name;
        const QRectF lcArea(0, 0, (c.grid.cols - 1) * cnSpacing, (c.grid.rows - 1) * cnSpacing);
        EXPECT_LE(worstPixelToWorld(m, c.camera, lcArea), 0.2) << c.name;
        // Point 0 is the grid's origin, nearest the top-left, and columns run along +x.
        ASSERT_EQ(m.points().size(), c.grid.rows * c.grid.cols);
        const QPointF p0 = m.points().first(), lcTrue0 = c.camera.project(QPointF(0, 0));
        EXPECT_LT(std::hypot(p0.x() - lcTrue0.x(), p0.y() - lcTrue0.y()), 0.3) << c.name;
        EXPECT_GT(m.points()[1].x(), p0.x()) << c.name;
        // Round trips in both directions.
        for (QPointF p : {QPointF(100, 80), QPointF(640, 512), QPointF(1200, 1000)})
        {
            const QPointF q = m.worldToPixel(m.pixelToWorld(p));
            EXPECT_NEAR(q.x(), p.x(), 1e-6) << c.name;
            EXPECT_NEAR(q.y(), p.y(), 1e-6) << c.name;
        }
        EXPECT_NEAR(m.pixelsPerMm(), trueDiagonalScale(c.camera), 0.002 * trueDiagonalScale(c.camera)) << c.name;
    }
}

// A camera whose optical axis does not meet the sensor at its centre: the model finds the
// principal point, and the world points of the pixels inside the grid's area stay within a
// tenth of a pixel.
TEST_F(tcVisionCalibrationTest, PrincipalPointOffTheImageCentre)
{
    struct tcCase
    {
        double dx, dy;
    };
    for (const tcCase& k : {tcCase{0, 0}, tcCase{40, -30}, tcCase{-25, 35}, tcCase{60, 20}})
    {
        tcSyntheticCamera c;
        c.cx += k.dx;
        c.cy += k.dy;
        c.aimAt(QPointF(8.5, 6.5));
        tcCalibrationModel m;
        QString lcMessage;
        ASSERT_EQ(tcCalibrationModel::calibrate(circleGridImage(c, 2.0), circleGrid(), QPoint(), &m, &lcMessage),
                  tcCalibrationModel::eCalibrated)
            << lcMessage.toStdString();
        const QRectF lcInterior(cnSpacing, cnSpacing, (cnCols - 3) * cnSpacing, (cnRows - 3) * cnSpacing);
        EXPECT_LE(worstPixelToWorld(m, c, lcInterior), 0.1) << k.dx << ", " << k.dy;
        EXPECT_NEAR(m.mnCx, c.cx, 2.0) << k.dx << ", " << k.dy;
        EXPECT_NEAR(m.mnCy, c.cy, 2.0) << k.dx << ", " << k.dy;
    }
}

TEST_F(tcVisionCalibrationTest, TurnedGridIsNumberedFromTheTopLeft)
{
    tcSyntheticCamera c = aimedCamera(QPointF(8.5, 6.5));
    c.rz = M_PI + 0.02;
    c.aimAt(QPointF(8.5, 6.5));
    tcCalibrationModel m;
    QString lcMessage;
    ASSERT_EQ(tcCalibrationModel::calibrate(circleGridImage(c), circleGrid(), QPoint(), &m, &lcMessage),
              tcCalibrationModel::eCalibrated)
        << lcMessage.toStdString();
    // The physical grid's last dot is now at the top-left: it becomes point 0, world (0, 0).
    const QPointF lcTopLeft = c.project(QPointF((cnCols - 1) * cnSpacing, (cnRows - 1) * cnSpacing));
    const QPointF p0 = m.points().first();
    EXPECT_LT(std::hypot(p0.x() - lcTopLeft.x(), p0.y() - lcTopLeft.y()), 0.3);
    const QPointF w = m.pixelToWorld(p0);
    EXPECT_NEAR(w.x(), 0, 0.01);
    EXPECT_NEAR(w.y(), 0, 0.01);
    const QPointF lcRight = m.pixelToWorld(p0 + QPointF(200, 0));
    EXPECT_GT(lcRight.x(), 3.0) << "world x runs along the image's x";
    // The order rule alone, on a hand-made 2 x 3 grid given bottom-right first.
    QVector<QPointF> v = {{20, 10}, {10, 10}, {0, 10}, {20, 0}, {10, 0}, {0, 0}};
    tcGridDetector::normaliseOrder(&v, 2, 3);
    EXPECT_EQ(v, (QVector<QPointF>{{0, 0}, {10, 0}, {20, 0}, {0, 10}, {10, 10}, {20, 10}}));
}

TEST_F(tcVisionCalibrationTest, CropOriginGivesFullFramePixels)
{
    const tcSyntheticCamera c = aimedCamera(QPointF(8.5, 6.5));
    const QImage lcFull = circleGridImage(c);
    const QRect lcCrop(64, 32, 1216, 992);
    tcCalibrationModel m;
    QString lcMessage;
    ASSERT_EQ(tcCalibrationModel::calibrate(lcFull.copy(lcCrop), circleGrid(), lcCrop.topLeft(), &m, &lcMessage),
              tcCalibrationModel::eCalibrated)
        << lcMessage.toStdString();
    EXPECT_EQ(m.origin(), lcCrop.topLeft());
    // Full-frame pixels map to the true world points. The model takes the crop's centre for
    // the optical axis, 32 px off here, which costs a little accuracy.
    EXPECT_LE(worstPixelToWorld(m, c, QRectF(0, 0, (cnCols - 1) * cnSpacing, (cnRows - 1) * cnSpacing)), 0.3);
}

TEST_F(tcVisionCalibrationTest, CorrectedImageMatchesTheUndistortedRendering)
{
    const tcSyntheticCamera c = aimedCamera(QPointF(8.5, 6.5));
    const QImage lcImage = circleGridImage(c, 0.0);
    tcCalibrationModel m;
    QString lcMessage;
    ASSERT_EQ(tcCalibrationModel::calibrate(lcImage, circleGrid(), QPoint(), &m, &lcMessage), tcCalibrationModel::eCalibrated);
    tcImageCorrector lcCorrector;
    const QImage lcOut = lcCorrector.correct(m, lcImage);
    ASSERT_FALSE(lcOut.isNull());
    EXPECT_EQ(lcOut.size(), lcImage.size());
    EXPECT_EQ(lcOut.format(), lcImage.format());
    const tcCorrectionFrame f = tcCorrectionFrame::of(lcOut);
    ASSERT_TRUE(f.isValid());
    // The same plane drawn straight in the corrected frame: no camera, no distortion.
    long lnDiff = 0, lnCount = 0;
    for (int v = 0; v < lcOut.height(); v += 2)
        for (int u = 0; u < lcOut.width(); u += 2)
        {
            const QPointF w = f.pixelToWorld(QPointF(u, v));
            if (w.x() < -0.5 || w.y() < -0.5 || w.x() > cnCols - 0.5 || w.y() > cnRows - 0.5)
                continue;
            double lnSum = 0;
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j)
                    lnSum += circleGridShade(f.pixelToWorld(QPointF(u - 0.375 + 0.25 * i, v - 0.375 + 0.25 * j)), cnRows,
                                             cnCols, cnSpacing, 0.25);
            const int lnExpected = int(std::lround(30 + 200 * lnSum / 16));
            lnDiff += std::abs(lnExpected - int(lcOut.constScanLine(v)[u]));
            ++lnCount;
        }
    ASSERT_GT(lnCount, 10000);
    EXPECT_LT(double(lnDiff) / lnCount, 3.0) << "mean grey difference";
    // The grid found again in the corrected image is a plain lattice where the frame says.
    tcCalibrationModel m2;
    ASSERT_EQ(tcCalibrationModel::calibrate(lcOut, circleGrid(), QPoint(), &m2, &lcMessage), tcCalibrationModel::eCalibrated);
    double lnWorst = 0;
    for (int r = 0; r < cnRows; ++r)
        for (int c = 0; c < cnCols; ++c)
        {
            const QPointF d = m2.points()[r * cnCols + c] - f.worldToPixel(QPointF(c * cnSpacing, r * cnSpacing));
            lnWorst = std::max(lnWorst, std::hypot(d.x(), d.y()));
        }
    EXPECT_LT(lnWorst, 0.3) << "pixels off the lattice";
    // Every pixel kind the camera gives: grey, indexed grey and colour.
    QImage lcRgb = lcImage.convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(lcCorrector.correct(m, lcRgb).format(), QImage::Format_RGB32);
    EXPECT_TRUE(lcCorrector.correct(m, QImage()).isNull());
}

// The corrector samples in fixed point (1/256 pixel, integer blending). Every pixel must
// equal, within one grey level, the exact bilinear sample of the source at the point the
// model gives, neighbours outside the source counting as 0; that holds for every pixel
// kind and for a crop of the frame. The corrected frame is the one frameFor names.
TEST_F(tcVisionCalibrationTest, FixedPointCorrectionEqualsTheExactSampleWithinOneGreyLevel)
{
    const tcSyntheticCamera c = aimedCamera(QPointF(8.5, 6.5));
    const QImage lcGrey = circleGridImage(c, 0.0);
    tcCalibrationModel m;
    QString lcMessage;
    ASSERT_EQ(tcCalibrationModel::calibrate(lcGrey, circleGrid(), QPoint(), &m, &lcMessage), tcCalibrationModel::eCalibrated);

    struct tsCase
    {
        const char* name;
        QImage::Format format;
        QRect crop;
        int tolerance; // one grey level in the kind's own units
    };
    const QRect lcWhole(QPoint(), lcGrey.size());
    const tsCase lvCases[] = {
        {"grey", QImage::Format_Grayscale8, lcWhole, 1},
        {"grey crop", QImage::Format_Grayscale8, QRect(96, 40, 1000, 900), 1},
        {"colour", QImage::Format_RGB32, QRect(0, 0, 640, 512), 1},
        {"colour 888", QImage::Format_RGB888, QRect(320, 256, 640, 512), 1},
        {"grey 16", QImage::Format_Grayscale16, QRect(0, 512, 640, 512), 257},
    };
    for (const tsCase& k : lvCases)
    {
        SCOPED_TRACE(k.name);
        QImage lcSource = lcGrey.copy(k.crop).convertToFormat(k.format);
        if (k.format == QImage::Format_RGB32)
        {
            // Channels that differ, so a mixed-up channel shows.
            for (int v = 0; v < lcSource.height(); ++v)
            {
                QRgb* lpRow = reinterpret_cast<QRgb*>(lcSource.scanLine(v));
                for (int u = 0; u < lcSource.width(); ++u)
                    lpRow[u] = qRgb(qRed(lpRow[u]), 255 - qGreen(lpRow[u]), u * 255 / lcSource.width());
            }
        }
        tcImageCorrector lcCorrector;
        const QImage lcOut = lcCorrector.correct(m, lcSource, k.crop.topLeft());
        ASSERT_FALSE(lcOut.isNull()) << tnVision::lastError().toStdString();
        ASSERT_EQ(lcOut.format(), k.format);
        const tcCorrectionFrame f = tcCorrectionFrame::of(lcOut);
        const tcCorrectionFrame g = tcImageCorrector::frameFor(m, lcSource.size(), k.crop.topLeft());
        EXPECT_EQ(f.worldCentre, g.worldCentre);
        EXPECT_EQ(f.pixelsPerMm, g.pixelsPerMm);

        const int w = lcSource.width(), h = lcSource.height();
        const int lnChannels = k.format == QImage::Format_RGB32 ? 4 : k.format == QImage::Format_RGB888 ? 3 : 1;
        const bool lb16 = k.format == QImage::Format_Grayscale16;
        auto sampleOf = [&](const QImage& i, int x, int y, int ch) -> double {
            if (x < 0 || y < 0 || x >= w || y >= h)
                return 0;
            if (lb16)
                return reinterpret_cast<const quint16*>(i.constScanLine(y))[x];
            return i.constScanLine(y)[x * lnChannels + ch];
        };
        int lnWorst = 0, lnInside = 0;
        for (int v = 0; v < h; ++v)
            for (int u = 0; u < w; ++u)
            {
                const QPointF s = m.worldToPixel(f.pixelToWorld(QPointF(u, v))) - QPointF(k.crop.topLeft());
                const int x = int(std::floor(s.x())), y = int(std::floor(s.y()));
                const double ax = s.x() - x, ay = s.y() - y;
                lnInside += x >= 0 && y >= 0 && x < w - 1 && y < h - 1;
                for (int ch = 0; ch < lnChannels; ++ch)
                {
                    const double lnExact = (1 - ay) * ((1 - ax) * sampleOf(lcSource, x, y, ch) + ax * sampleOf(lcSource, x + 1, y, ch))
                                           + ay * ((1 - ax) * sampleOf(lcSource, x, y + 1, ch) + ax * sampleOf(lcSource, x + 1, y + 1, ch));
                    const int lnGot = int(sampleOf(lcOut, u, v, ch));
                    lnWorst = std::max(lnWorst, int(std::ceil(std::abs(lnGot - lnExact) - 1e-9)));
                }
            }
        EXPECT_GT(lnInside, w * h / 2) << "most pixels see the source";
        EXPECT_LE(lnWorst, k.tolerance);
    }
    // Grey pixels take a vectorised path of their own; the colour channels of the same
    // picture must come out identical to it.
    tcImageCorrector lcCorrector;
    const QImage lcGreyOut = lcCorrector.correct(m, lcGrey);
    const QImage lcColourOut = lcCorrector.correct(m, lcGrey.convertToFormat(QImage::Format_RGB32));
    ASSERT_FALSE(lcGreyOut.isNull());
    ASSERT_FALSE(lcColourOut.isNull());
    long lnDiffer = 0;
    for (int v = 0; v < lcGreyOut.height(); ++v)
    {
        const QRgb* lpColour = reinterpret_cast<const QRgb*>(lcColourOut.constScanLine(v));
        for (int u = 0; u < lcGreyOut.width(); ++u)
        {
            const int g = lcGreyOut.constScanLine(v)[u];
            lnDiffer += qRed(lpColour[u]) != g || qGreen(lpColour[u]) != g || qBlue(lpColour[u]) != g;
        }
    }
    EXPECT_EQ(lnDiffer, 0);
    // Where the processor has wide vectors grey rows take them; every way up to the widest
    // gives the same bytes.
    for (const tnGreyBlend::teWidth e : widthsFrom(tnGreyBlend::ePlain))
    {
        SCOPED_TRACE(int(e));
        tnGreyBlend::limitWidth(e);
        const QImage lcNarrowOut = lcCorrector.correct(m, lcGrey);
        tnGreyBlend::limitWidth(tnGreyBlend::eWidest);
        ASSERT_FALSE(lcNarrowOut.isNull());
        EXPECT_TRUE(lcNarrowOut == lcGreyOut);
    }
}

namespace
{
// The blend of a run at one vector width.
int blendAtWidth(tnGreyBlend::teWidth aeWidth, const QImage& acSource, const std::vector<tnGreyBlend::tsPoint>& avEnds,
                 int anSegments, std::vector<uchar>* apOut)
{
    tnGreyBlend::limitWidth(aeWidth);
    const int n = tnGreyBlend::blendInner(acSource.constBits(), acSource.bytesPerLine(), acSource.width(),
                                          acSource.height(), avEnds.data(), anSegments, apOut->data());
    tnGreyBlend::limitWidth(tnGreyBlend::eWidest);
    apOut->resize(size_t(std::max(0, n) * 8));
    return n;
}

// The run blended the plain way and at every wider width the processor has: each blends
// anInner segments, to the same bytes. Returns the plain way's bytes.
std::vector<uchar> plainAndEveryWidthAlike(const QImage& acSource, const std::vector<tnGreyBlend::tsPoint>& avEnds,
                                           int anSegments, int anInner)
{
    std::vector<uchar> lvPlain(size_t(anSegments * 8), 2);
    EXPECT_EQ(blendAtWidth(tnGreyBlend::ePlain, acSource, avEnds, anSegments, &lvPlain), anInner);
    for (const tnGreyBlend::teWidth e : widthsFrom(tnGreyBlend::eWide))
    {
        SCOPED_TRACE(int(e));
        std::vector<uchar> lvWide(size_t(anSegments * 8), 1);
        EXPECT_EQ(blendAtWidth(e, acSource, avEnds, anSegments, &lvWide), anInner);
        EXPECT_EQ(lvWide, lvPlain);
    }
    return lvPlain;
}
} // namespace

// The grey blend on the fly, with and without wide vectors, against the exact bilinear
// sample at the position rounded to 1/256 pixel: segments along and against the rows, rows
// crossed once or more within a segment, shrunk and enlarged steps, the last rows and
// columns of the source, and a run cut short by a segment that leaves the source.
TEST_F(tcVisionCalibrationTest, GreyBlendOnTheFlyIsTheRoundedBilinearSample)
{
    const int w = 301, h = 203; // rows of 304 bytes: the last row's loads end at the image's end
    QImage lcSource(w, h, QImage::Format_Grayscale8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            lcSource.scanLine(y)[x] = uchar((x * 37 + y * 91 + (x * y) % 13 * 17) & 0xff);
    struct tsCase
    {
        const char* name;
        QPointF start; // pixels
        QPointF step;  // pixels per output pixel
        int segments;
        int inner;     // segments blended
    };
    const tsCase lvCases[] = {
        {"along a row", {3.3, 10.7}, {1.0, 0.0}, 30, 30},
        {"against the row", {290.2, 50.1}, {-1.02, 0.001}, 30, 30},
        {"crossing rows", {5.1, 20.9}, {0.98, 0.06}, 30, 30},
        {"up the rows", {5.1, 120.2}, {1.01, -0.07}, 30, 30},
        {"steep", {40.4, 30.0}, {0.2, 0.9}, 10, 10},
        {"enlarged", {10.0, 60.5}, {0.31, 0.0}, 20, 20},
        {"shrunk", {1.0, 70.25}, {1.9, 0.02}, 19, 19},
        {"last rows and columns", {240.0, 201.5}, {1.0, -0.001}, 7, 7},
        {"last row to the end", {243.6, 201.0}, {0.99, 0.0}, 7, 7},
        {"leaves the source", {200.0, 100.0}, {1.0, 0.0}, 20, 12},
        {"leaves the source after an odd count", {195.5, 100.0}, {1.0, 0.0}, 20, 13},
    };
    for (const tsCase& k : lvCases)
    {
        SCOPED_TRACE(k.name);
        std::vector<tnGreyBlend::tsPoint> lvEnds;
        for (int c = 0; c <= k.segments; ++c)
        {
            const QPointF p = k.start + k.step * (8.0 * c);
            lvEnds.push_back({qint64(std::llround(p.x() * 16384)), qint64(std::llround(p.y() * 16384))});
        }
        const std::vector<uchar> lvPlain = plainAndEveryWidthAlike(lcSource, lvEnds, k.segments, k.inner);
        int lnWorst = 0;
        for (int u = 0; u < int(lvPlain.size()); ++u)
        {
            const tnGreyBlend::tsPoint &a = lvEnds[size_t(u / 8)], &b = lvEnds[size_t(u / 8 + 1)];
            const double x = std::floor((a.x + (b.x - a.x) * (u % 8) / 8.0) / 64 + 0.5) / 256;
            const double y = std::floor((a.y + (b.y - a.y) * (u % 8) / 8.0) / 64 + 0.5) / 256;
            const int ix = int(std::floor(x)), iy = int(std::floor(y));
            ASSERT_TRUE(ix >= 0 && iy >= 0 && ix < w - 1 && iy < h - 1) << u;
            auto p = [&](int dx, int dy) { return double(lcSource.constScanLine(iy + dy)[ix + dx]); };
            const double ax = x - ix, ay = y - iy;
            const double lnExact = (1 - ay) * ((1 - ax) * p(0, 0) + ax * p(1, 0)) + ay * ((1 - ax) * p(0, 1) + ax * p(1, 1));
            lnWorst = std::max(lnWorst, int(std::ceil(std::abs(lvPlain[size_t(u)] - lnExact) - 1e-9)));
        }
        EXPECT_LE(lnWorst, 1);
    }
}

// A run whose segments are now too long for the wide loads (more than 14 pixels across, or
// more than three rows down) and now short again: the long ones are blended the plain way
// and the run goes on the wide way after each, the same bytes throughout as without wide
// vectors.
TEST_F(tcVisionCalibrationTest, GreyBlendRunGoesOnAfterSegmentsTooLongForTheWideLoads)
{
    const int w = 301, h = 203;
    QImage lcSource(w, h, QImage::Format_Grayscale8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            lcSource.scanLine(y)[x] = uchar((x * 53 + y * 29 + (x * y) % 11 * 23) & 0xff);
    // Steps in pixels a segment: every third one across 18 columns or down 5 rows.
    std::vector<tnGreyBlend::tsPoint> lvEnds;
    QPointF p(4.3, 40.7);
    const int lnSegments = 24;
    for (int c = 0; c <= lnSegments; ++c)
    {
        lvEnds.push_back({qint64(std::llround(p.x() * 16384)), qint64(std::llround(p.y() * 16384))});
        p += c % 6 == 2 ? QPointF(18.2, 0.3) : c % 6 == 5 ? QPointF(1.1, 5.4) : QPointF(7.9, 0.21);
    }
    plainAndEveryWidthAlike(lcSource, lvEnds, lnSegments, lnSegments);
}

namespace
{
struct tsCameraNumbers
{
    const char* name;
    QSize size;
    QPoint origin;   // of the corrected crop in the full frame
    double f, cx, cy;
    double dist[5];  // k1, k2, p1, p2, k3
    double rvec[3];
    double tvec[3];
};

// A model with the given camera numbers, read the way a stored model is read.
bool modelOf(const tsCameraNumbers& k, tcCalibrationModel* apModel)
{
    QJsonObject o = QJsonDocument::fromJson(tcCalibrationModel().toJson()).object();
    o["imageWidth"] = k.size.width() + k.origin.x();
    o["imageHeight"] = k.size.height() + k.origin.y();
    o["camera"] = QJsonArray{k.f, k.f, k.cx, k.cy};
    o["distortion"] = QJsonArray{k.dist[0], k.dist[1], k.dist[2], k.dist[3], k.dist[4]};
    o["rotation"] = QJsonArray{k.rvec[0], k.rvec[1], k.rvec[2]};
    o["translation"] = QJsonArray{k.tvec[0], k.tvec[1], k.tvec[2]};
    QString lcMessage;
    return tcCalibrationModel::fromJson(QJsonDocument(o).toJson(), apModel, &lcMessage);
}
} // namespace

// The corrector interpolates the source positions between exactly computed ones. Over every
// pixel of the frame, each position it samples is within 1/64 pixel of the exact one, and
// it gives 0 exactly where the exact position has no source pixel (up to that margin), for
// mild, strong barrel and pincushion, tangential, tilted and wide-angle cameras and a crop.
TEST_F(tcVisionCalibrationTest, InterpolatedSourcePositionsStayWithinASixtyFourthOfAPixel)
{
    const QSize lc5MP(2448, 2048);
    const tsCameraNumbers lvCases[] = {
        {"test camera", QSize(1280, 1024), QPoint(), 2400, 639.5, 511.5, {-0.08, 0.02, 0, 0, 0}, {0.05, -0.04, 0.03}, {-8, -6, 40}},
        {"5 MP mild", lc5MP, QPoint(), 4800, 1223.5, 1023.5, {-0.08, 0.02, 0, 0, 0}, {0.02, 0.01, 0.01}, {-10, -8, 45}},
        {"5 MP strong barrel", lc5MP, QPoint(), 4800, 1223.5, 1023.5, {-0.6, 0.3, 0, 0, 0}, {0.02, 0.01, 0.01}, {-10, -8, 45}},
        {"5 MP strong pincushion", lc5MP, QPoint(), 4800, 1223.5, 1023.5, {0.6, 0.3, 0, 0, 0}, {0.02, 0.01, 0.01}, {-10, -8, 45}},
        {"tangential and k3", lc5MP, QPoint(), 4800, 1180, 1070, {-0.2, 0.1, 0.004, -0.003, 0.5}, {0, 0, 0}, {-10, -8, 45}},
        {"tilted plane", lc5MP, QPoint(), 4800, 1223.5, 1023.5, {-0.1, 0, 0, 0, 0}, {0.35, -0.3, 0.6}, {-10, -8, 45}},
        {"wide angle", lc5MP, QPoint(), 1500, 1223.5, 1023.5, {-0.3, 0.05, 0, 0, 0}, {0.02, 0.01, 0.01}, {-25, -20, 30}},
        {"crop", QSize(1000, 800), QPoint(700, 600), 4800, 1223.5, 1023.5, {-0.6, 0.3, 0, 0, 0}, {0.02, 0.01, 0.01}, {-10, -8, 45}},
    };
    const double lnBound = 1.0 / 64;
    for (const tsCameraNumbers& k : lvCases)
    {
        SCOPED_TRACE(k.name);
        tcCalibrationModel m;
        ASSERT_TRUE(modelOf(k, &m));
        tcImageCorrector lcCorrector;
        const tcCorrectionFrame f = tcImageCorrector::frameFor(m, k.size, k.origin);
        ASSERT_TRUE(f.isValid());
        const int w = k.size.width(), h = k.size.height();
        double lnWorst = 0;
        long lnInside = 0, lnWrongSide = 0;
        for (int v = 0; v < h; ++v)
        {
            const QVector<QPointF> lvRow = lcCorrector.sourceRow(m, k.size, k.origin, v);
            ASSERT_EQ(lvRow.size(), w);
            for (int u = 0; u < w; ++u)
            {
                const QPointF e = m.worldToPixel(f.pixelToWorld(QPointF(u, v))) - QPointF(k.origin);
                // Inside: some neighbour of the position is a source pixel.
                const bool lbInside = e.x() > -1 && e.y() > -1 && e.x() < w && e.y() < h;
                const bool lbClearlyIn = e.x() > -1 + lnBound && e.y() > -1 + lnBound && e.x() < w - lnBound
                                         && e.y() < h - lnBound;
                const bool lbClearlyOut = e.x() <= -1 - lnBound || e.y() <= -1 - lnBound || e.x() >= w + lnBound
                                          || e.y() >= h + lnBound;
                const bool lbSampled = !std::isnan(lvRow[u].x());
                if (lbSampled && lbInside)
                {
                    lnWorst = std::max(lnWorst, std::hypot(lvRow[u].x() - e.x(), lvRow[u].y() - e.y()));
                    ++lnInside;
                }
                else if ((lbSampled && lbClearlyOut) || (!lbSampled && lbClearlyIn))
                    ++lnWrongSide;
            }
        }
        std::printf("%-24s cell %2d px, table %7lld bytes, worst position error %.5f px (1/%.0f)\n", k.name,
                    lcCorrector.cellSize(), qlonglong(lcCorrector.tableBytes()), lnWorst, 1 / std::max(lnWorst, 1e-9));
        EXPECT_GT(lnInside, long(w) * h / 2);
        EXPECT_EQ(lnWrongSide, 0);
        EXPECT_LE(lnWorst, lnBound);
    }
}

TEST_F(tcVisionCalibrationTest, BadTargetsAndEmptyImagesFailWithAText)
{
    tcCalibrationModel m;
    QString lcMessage;
    tcGridSpec g = circleGrid();
    g.rows = 0;
    EXPECT_EQ(tcCalibrationModel::calibrate(QImage(64, 64, QImage::Format_Grayscale8), g, QPoint(), &m, &lcMessage),
              tcCalibrationModel::eBadParameters);
    EXPECT_TRUE(lcMessage.contains("0 rows"));
    QImage lcBlank(640, 480, QImage::Format_Grayscale8);
    lcBlank.fill(128);
    EXPECT_EQ(tcCalibrationModel::calibrate(lcBlank, circleGrid(), QPoint(), &m, &lcMessage), tcCalibrationModel::eGridNotFound);
    EXPECT_TRUE(lcMessage.contains("not found"));
    EXPECT_EQ(tcCalibrationModel::calibrate(QImage(), circleGrid(), QPoint(), &m, &lcMessage),
              tcCalibrationModel::eBadParameters);
    EXPECT_FALSE(m.isValid());
    EXPECT_EQ(m.pixelToWorld(QPointF(3, 4)), QPointF(3, 4));
}

TEST_F(tcVisionCalibrationTest, ModelFileRoundTripAndRefusals)
{
    const tcSyntheticCamera c = aimedCamera(QPointF(8.5, 6.5));
    tcCalibrationModel m;
    QString lcMessage;
    ASSERT_EQ(tcCalibrationModel::calibrate(circleGridImage(c), circleGrid(), QPoint(3, 5), &m, &lcMessage),
              tcCalibrationModel::eCalibrated);
    const QString lcPath = mcDir.filePath("model.dat");
    ASSERT_TRUE(m.save(lcPath, &lcMessage)) << lcMessage.toStdString();
    tcCalibrationModel r;
    ASSERT_TRUE(tcCalibrationModel::load(lcPath, &r, &lcMessage)) << lcMessage.toStdString();
    for (QPointF p : {QPointF(0, 0), QPointF(640, 500), QPointF(1279, 1023)})
    {
        EXPECT_NEAR(r.pixelToWorld(p).x(), m.pixelToWorld(p).x(), 1e-9);
        EXPECT_NEAR(r.pixelToWorld(p).y(), m.pixelToWorld(p).y(), 1e-9);
    }
    EXPECT_EQ(r.origin(), QPoint(3, 5));
    EXPECT_EQ(r.points().size(), m.points().size());
    EXPECT_DOUBLE_EQ(r.pixelsPerMm(), m.pixelsPerMm());

    QFile f(lcPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray lcGood = f.readAll();
    f.close();
    QByteArray lcNan = lcGood;
    const int lnCamera = lcNan.indexOf("\"camera\"");
    lcNan.insert(lcNan.indexOf('[', lnCamera) + 1, "\"NaN\", ");
    QByteArray lcVersion = lcGood;
    lcVersion.replace("\"version\": 1", "\"version\": 9");
    QByteArray lcSize = lcGood;
    lcSize.replace("\"imageWidth\": 1280", "\"imageWidth\": 0");
    const struct
    {
        const char* name;
        QByteArray bytes;
        const char* why;
    } lvBad[] = {
        {"truncated", lcGood.left(lcGood.size() / 2), "not a calibration file"},
        {"garbage", QByteArray("\x00\x01\x02garbage", 10), "not a calibration file"},
        {"not a number", lcNan, "invalid camera numbers"},
        {"unknown version", lcVersion, "unknown format or version"},
        {"empty size", lcSize, "out of range"},
        {"too large", QByteArray(2 << 20, ' '), "larger than"},
    };
    for (const auto& b : lvBad)
    {
        QFile w(lcPath);
        ASSERT_TRUE(w.open(QIODevice::WriteOnly | QIODevice::Truncate));
        w.write(b.bytes);
        w.close();
        tcCalibrationModel x = m;
        EXPECT_FALSE(tcCalibrationModel::load(lcPath, &x, &lcMessage)) << b.name;
        EXPECT_TRUE(lcMessage.contains(b.why)) << b.name << ": " << lcMessage.toStdString();
        EXPECT_EQ(x.serial(), m.serial()) << "the model given stays as it was";
    }
    EXPECT_FALSE(tcCalibrationModel().save(lcPath, &lcMessage));
    EXPECT_FALSE(m.save(mcDir.filePath("no/such/folder/model.dat"), &lcMessage));
}

TEST_F(tcVisionCalibrationTest, CalibrationObjectRunsSavesAndKeepsAGoodModel)
{
    tcCameraCalibration lcCal;
    QString lcMessage;
    // No target stored yet: the loader's zeros fail before any search.
    EXPECT_FALSE(lcCal.doCalibration(circleGridImage(aimedCamera(QPointF(8.5, 6.5))), lcMessage));
    EXPECT_TRUE(lcMessage.startsWith("Calibration Failed.. status = ")) << lcMessage.toStdString();
    EXPECT_FALSE(lcCal.isCalibrated());
    EXPECT_FALSE(lcCal.saveCalibration());
    EXPECT_FALSE(QSettings(mcSettingsFile, QSettings::IniFormat).contains("camera/pixelsPerMm"));
    EXPECT_EQ(lcCal.pixelToWorld(QPointF(5, 6)), QPointF(5, 6));
    EXPECT_EQ(lcCal.worldToPixel(QRectF(1, 2, 3, 4)), QRectF(1, 2, 3, 4));
    const QImage lcPlain(8, 8, QImage::Format_Grayscale8);
    EXPECT_EQ(lcCal.calibrateImage(lcPlain), lcPlain);

    storeTarget(circleGrid());
    const tcSyntheticCamera c = aimedCamera(QPointF(8.5, 6.5));
    const QImage lcImage = circleGridImage(c);
    ASSERT_TRUE(lcCal.doCalibration(lcImage, lcMessage)) << lcMessage.toStdString();
    EXPECT_EQ(lcMessage, "Calibration successful.");
    EXPECT_TRUE(lcCal.isCalibrated());
    EXPECT_TRUE(QFile::exists(mcDir.filePath("calimg.png")));
    EXPECT_TRUE(QFile::exists(mcDir.filePath("rawimg.tif")));
    EXPECT_TRUE(QFile::exists(mcDir.filePath("calimg.tif")));
    QFile lcTiff(mcDir.filePath("calimg.tif"));
    ASSERT_TRUE(lcTiff.open(QIODevice::ReadOnly));
    EXPECT_EQ(lcTiff.read(4), QByteArray("II*\0", 4)) << "a little-endian TIFF file";
    EXPECT_FALSE(QSettings(mcSettingsFile, QSettings::IniFormat).value("CameraCalibration/calDate").toString().isEmpty());
    const double lnPpm = lcCal.pixelsPerMm();
    EXPECT_NEAR(lnPpm, trueDiagonalScale(c), 0.002 * trueDiagonalScale(c));

    // A failing run (a blank image) leaves the good model in place.
    const QPointF lcBefore = lcCal.pixelToWorld(QPointF(400, 300));
    QImage lcBlank(lcImage.size(), QImage::Format_Grayscale8);
    lcBlank.fill(200);
    EXPECT_FALSE(lcCal.doCalibration(lcBlank, lcMessage));
    EXPECT_TRUE(lcMessage.startsWith("Calibration Failed.. status = "));
    EXPECT_TRUE(lcCal.isCalibrated());
    EXPECT_EQ(lcCal.pixelToWorld(QPointF(400, 300)), lcBefore);
    EXPECT_DOUBLE_EQ(lcCal.pixelsPerMm(), lnPpm) << "the scale belongs to the model kept";

    ASSERT_TRUE(lcCal.saveCalibration());
    EXPECT_EQ(lcCal.calibrationFile(), mcDir.filePath("camera_calibration.dat"));
    EXPECT_DOUBLE_EQ(QSettings(mcSettingsFile, QSettings::IniFormat).value("camera/pixelsPerMm").toDouble(), lnPpm);

    // Corrected once, never twice.
    const QImage lcCorrected = lcCal.calibrateImage(lcImage);
    EXPECT_TRUE(milImageHasCalibration(lcCorrected));
    EXPECT_FALSE(milImageHasCalibration(lcImage));
    EXPECT_EQ(lcCal.calibrateImage(lcCorrected), lcCorrected);

    // Another object restores the saved model; a broken file keeps what it has.
    tcCameraCalibration lcOther;
    lcOther.loadSettings(getSettings());
    ASSERT_TRUE(lcOther.isCalibrated());
    EXPECT_NEAR(lcOther.pixelToWorld(QPointF(400, 300)).x(), lcBefore.x(), 1e-9);
    QFile lcFile(lcCal.calibrationFile());
    ASSERT_TRUE(lcFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    lcFile.write("{\"format\": \"quor-camera-calibration\", \"vers");
    lcFile.close();
    lcOther.loadSettings(getSettings());
    EXPECT_TRUE(lcOther.isCalibrated());
    EXPECT_NEAR(lcOther.pixelToWorld(QPointF(400, 300)).x(), lcBefore.x(), 1e-9);
    tcCameraCalibration lcFresh;
    lcFresh.loadSettings(getSettings());
    EXPECT_FALSE(lcFresh.isCalibrated());
}

TEST_F(tcVisionCalibrationTest, LargeCircleGridIsFoundByClustering)
{
    // 50 x 40 dots over a 5-megapixel frame.
    tcSyntheticCamera c;
    c.size = QSize(2448, 2048);
    c.cx = 1223.5;
    c.cy = 1023.5;
    c.f = 4800;
    c.tz = 45; // about 107 pixels per millimetre: the grid fills most of the field
    c.aimAt(QPointF(9.8, 7.8));
    tcGridSpec g = circleGrid();
    g.rows = 40;
    g.cols = 50;
    g.colSpacing = g.rowSpacing = 0.4;
    QImage i = c.render([](const QPointF& w) { return circleGridShade(w, 40, 50, 0.4, 0.1); }, 2);
    addNoise(&i, 3.0, 5);
    tcCalibrationModel m;
    QString lcMessage;
    ASSERT_EQ(tcCalibrationModel::calibrate(i, g, QPoint(), &m, &lcMessage), tcCalibrationModel::eCalibrated)
        << lcMessage.toStdString();
    EXPECT_EQ(m.points().size(), 2000);
    EXPECT_LE(worstPixelToWorld(m, c, QRectF(0, 0, 49 * 0.4, 39 * 0.4)), 0.2);
}
