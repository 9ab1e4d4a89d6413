/*
 * Draws test images by sending a ray back through each pixel to the plane Z = 0 and shading the
 * world point it meets. The same model runs both ways: forwards, the rotation vector and
 * translation take a world point into the camera frame, then the radial factor, f and the centre
 * give its pixel; backwards, those steps are undone in reverse order. The grid and chessboard
 * shades are written to be passed to the renderer as its callback, and noise is added to the
 * finished image. The ellipse drawing uses no camera and works directly in pixels.
 */
#include "tcSyntheticCamera.h"

#include <QVector>

#include <cmath>
#include <random>
#include <algorithm>

namespace
{
// Rodrigues' formula: the vector's direction is the axis and its length the angle in radians. R
// receives nine values row by row, the order in which project, unproject and aimAt index it.
void rotation(double rx, double ry, double rz, double* R)
{
    const double t = std::sqrt(rx * rx + ry * ry + rz * rz);
    // A zero vector has no axis and would divide by zero below; its rotation is the identity.
    if (t < 1e-15)
    {
        const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        for (int i = 0; i < 9; ++i)
            R[i] = I[i];
        return;
    }
    const double x = rx / t, y = ry / t, z = rz / t, c = std::cos(t), s = std::sin(t), C = 1 - c;
    const double M[9] = {c + x * x * C,     x * y * C - z * s, x * z * C + y * s, y * x * C + z * s, c + y * y * C,
                         y * z * C - x * s, z * x * C - y * s, z * y * C + x * s, c + z * z * C};
    for (int i = 0; i < 9; ++i)
        R[i] = M[i];
}
} // namespace

QPointF tcSyntheticCamera::project(const QPointF& w) const
{
    double R[9];
    rotation(rx, ry, rz, R);
    const double X = R[0] * w.x() + R[1] * w.y() + tx;
    const double Y = R[3] * w.x() + R[4] * w.y() + ty;
    const double Z = R[6] * w.x() + R[7] * w.y() + tz;
    // The distortion acts on the normalised coordinates, before f and the centre. With r2 = 0.04,
    // k1 = -0.08 and k2 = 0.02, d = 1 - 0.0032 + 0.000032 = 0.996832, so the point moves slightly
    // inwards.
    const double x = X / Z, y = Y / Z, r2 = x * x + y * y, d = 1 + k1 * r2 + k2 * r2 * r2;
    return QPointF(f * x * d + cx, f * y * d + cy);
}

bool tcSyntheticCamera::unproject(const QPointF& p, QPointF* apWorld) const
{
    const double xd = (p.x() - cx) / f, yd = (p.y() - cy) / f;
    double x = xd, y = yd;
    // The radial factor has no simple inverse, so it is found by fixed-point iteration: each round
    // divides the distorted point by the factor at the latest estimate. This settles when the
    // distortion is mild; strong coefficients need checking against project.
    for (int i = 0; i < 50; ++i)
    {
        const double r2 = x * x + y * y, d = 1 + k1 * r2 + k2 * r2 * r2;
        x = xd / d;
        y = yd / d;
    }
    double R[9];
    rotation(rx, ry, rz, R);
    // Ray (x, y, 1) in camera frame; plane Z_world = 0: solve R*(X,Y,0) + t = s*(x,y,1).
    // Columns r1, r2 and -ray give a 3x3 system in X, Y, s.
    const double A[9] = {R[0], R[1], -x, R[3], R[4], -y, R[6], R[7], -1};
    const double b[3] = {-tx, -ty, -tz};
    const double det = A[0] * (A[4] * A[8] - A[5] * A[7]) - A[1] * (A[3] * A[8] - A[5] * A[6])
                       + A[2] * (A[3] * A[7] - A[4] * A[6]);
    // The ray runs parallel to the plane, so there is no point to give and apWorld is left as it
    // was.
    if (std::abs(det) < 1e-15)
        return false;
    auto det3 = [](const double* m) {
        return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6])
               + m[2] * (m[3] * m[7] - m[4] * m[6]);
    };
    double Ax[9], Ay[9];
    for (int i = 0; i < 9; ++i)
        Ax[i] = Ay[i] = A[i];
    // Cramer's rule: b replaces column 0 to solve for X and column 1 to solve for Y. The ray
    // length s is not needed, so its determinant is left out.
    for (int r = 0; r < 3; ++r)
    {
        Ax[r * 3] = b[r];
        Ay[r * 3 + 1] = b[r];
    }
    *apWorld = QPointF(det3(Ax) / det, det3(Ay) / det);
    return true;
}

void tcSyntheticCamera::aimAt(const QPointF& acWorld)
{
    double R[9];
    rotation(rx, ry, rz, R);
    // The optical axis meets the plane at acWorld, at the distance tz had.
    const double d = tz;
    // This makes R * (X, Y, 0) + t equal (0, 0, d), which projects to (cx, cy) whatever the
    // distortion. It holds only for the present rotation, so set rx, ry and rz first. tz itself
    // changes, so a second call starts from the new distance.
    tx = -(R[0] * acWorld.x() + R[1] * acWorld.y());
    ty = -(R[3] * acWorld.x() + R[4] * acWorld.y());
    tz = d - (R[6] * acWorld.x() + R[7] * acWorld.y());
}

QImage tcSyntheticCamera::render(const std::function<double(const QPointF&)>& afShade, int anSupersample) const
{
    QImage lcImage(size, QImage::Format_Grayscale8);
    const int w = size.width(), h = size.height();
    // Shade at pixel centres first, then supersample where a neighbour differs.
    QVector<double> lvCentre(w * h, 1.0);
    for (int v = 0; v < h; ++v)
        for (int u = 0; u < w; ++u)
        {
            QPointF W;
            lvCentre[v * w + u] = unproject(QPointF(u, v), &W) ? afShade(W) : 1.0;
        }
    for (int v = 0; v < h; ++v)
    {
        uchar* lpRow = lcImage.scanLine(v);
        for (int u = 0; u < w; ++u)
        {
            const double c = lvCentre[v * w + u];
            bool lbEdge = false;
            for (int dv = -1; dv <= 1 && !lbEdge; ++dv)
                for (int du = -1; du <= 1; ++du)
                {
                    const int uu = u + du, vv = v + dv;
                    // The exact comparison suits shades made of flat steps, where only pixels next
                    // to a step differ. A smoothly varying shade would have nearly every pixel
                    // supersampled.
                    if (uu >= 0 && vv >= 0 && uu < w && vv < h && lvCentre[vv * w + uu] != c)
                        lbEdge = true;
                }
            double lnValue = c;
            if (lbEdge)
            {
                double lnSum = 0;
                for (int i = 0; i < anSupersample; ++i)
                    for (int j = 0; j < anSupersample; ++j)
                    {
                        QPointF W;
                        // Sample points are the centres of equal sub-squares of the pixel: with 4
                        // per side they lie at -0.375, -0.125, 0.125 and 0.375 from its centre.
                        const QPointF p(u - 0.5 + (i + 0.5) / anSupersample, v - 0.5 + (j + 0.5) / anSupersample);
                        lnSum += unproject(p, &W) ? afShade(W) : 1.0;
                    }
                lnValue = lnSum / (anSupersample * anSupersample);
            }
            // Shade 0 becomes grey 30 and shade 1 becomes 230, which leaves room on both sides
            // before addNoise clips.
            lpRow[u] = uchar(std::lround(30 + 200 * lnValue));
        }
    }
    return lcImage;
}

// Only the dot nearest to the point is tested, so the radius must not exceed half the spacing.
// With spacing 1 and radius 0.25, (3.2, 5.1) belongs to dot (3, 5) at distance 0.224 and is dark.
double circleGridShade(const QPointF& w, int anRows, int anCols, double anSpacing, double anRadius)
{
    const double c = std::round(w.x() / anSpacing), r = std::round(w.y() / anSpacing);
    if (c < 0 || r < 0 || c >= anCols || r >= anRows)
        return 1.0;
    return std::hypot(w.x() - c * anSpacing, w.y() - r * anSpacing) <= anRadius ? 0.0 : 1.0;
}

double chessboardShade(const QPointF& w, int anRows, int anCols, double anSpacing)
{
    const double i = std::floor(w.x() / anSpacing), j = std::floor(w.y() / anSpacing);
    // Squares start at index -1, giving one more per direction than there are grid points; the
    // inner corners then fall on 0 to anCols - 1 and 0 to anRows - 1 times the spacing.
    if (i < -1 || j < -1 || i >= anCols || j >= anRows)
        return 1.0;
    // Comparing with 0 also works for negative sums, where the remainder is -1 rather than 1.
    return (long(i) + long(j)) % 2 == 0 ? 0.0 : 1.0;
}

void addNoise(QImage* apImage, double anSigma, unsigned anSeed)
{
    std::mt19937 lcRng(anSeed);
    std::normal_distribution<double> lcNoise(0.0, anSigma);
    for (int v = 0; v < apImage->height(); ++v)
    {
        uchar* p = apImage->scanLine(v);
        // Each value is rounded and clamped before it is narrowed to a byte: 250 plus noise of 9.6
        // gives 255, where a bare cast of 260 would wrap to 4.
        for (int u = 0; u < apImage->width(); ++u)
            p[u] = uchar(std::clamp(std::lround(p[u] + lcNoise(lcRng)), 0L, 255L));
    }
}

QImage drawEllipses(const QSize& acSize, const QVector<tcDrawnEllipse>& avEllipses, int anBackground, int anForeground)
{
    QImage lcImage(acSize, QImage::Format_Grayscale8);
    lcImage.fill(anBackground);
    const int S = 4;
    for (const tcDrawnEllipse& e : avEllipses)
    {
        // The angle is negated because y points down in the image while angles are
        // counter-clockwise as shown.
        const double a = e.major / 2, b = e.minor / 2, t = -e.angle * M_PI / 180.0;
        const double c = std::cos(t), s = std::sin(t);
        auto inside = [&](double x, double y) {
            const double dx = x - e.centre.x(), dy = y - e.centre.y();
            const double u = dx * c + dy * s, v = -dx * s + dy * c;
            return (u / a) * (u / a) + (v / b) * (v / b) <= 1.0;
        };
        // The box reaches out by the major half axis in both directions, which covers every angle
        // as long as major is not smaller than minor. It is clipped to the image, so an ellipse
        // may cross the border.
        const int x0 = std::max(0, int(e.centre.x() - a - 2)), x1 = std::min(acSize.width() - 1, int(e.centre.x() + a + 2));
        const int y0 = std::max(0, int(e.centre.y() - a - 2)), y1 = std::min(acSize.height() - 1, int(e.centre.y() + a + 2));
        for (int y = y0; y <= y1; ++y)
        {
            uchar* p = lcImage.scanLine(y);
            for (int x = x0; x <= x1; ++x)
            {
                int n = 0;
                for (int i = 0; i < S; ++i)
                    for (int j = 0; j < S; ++j)
                        n += inside(x - 0.5 + (i + 0.5) / S, y - 0.5 + (j + 0.5) / S);
                if (n == 0)
                    continue;
                // The share of the 16 samples inside sets the blend: 4 of 16 on background 40 with
                // foreground 200 gives 40 * 0.75 + 200 * 0.25 = 80. Later ellipses blend over
                // earlier ones.
                const double f = double(n) / (S * S);
                p[x] = uchar(std::lround(p[x] * (1 - f) + anForeground * f));
            }
        }
    }
    return lcImage;
}
