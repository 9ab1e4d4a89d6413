/*
 * Fits ellipses and circles to points by linear algebra on the conic's coefficients, and measures
 * points against an ellipse. Each fit first moves its points into a normalised frame, solves for
 * the coefficients there, and maps the result back to image coordinates; both ellipse fits share
 * the conversion that rejects any conic that is not a real ellipse. The distance methods find the
 * nearest point by Newton steps on the ellipse's parameter, which a caller can keep and hand back
 * as the next start.
 */
#include "tnConicFit.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>

namespace tnConicFit
{
namespace
{
// Points moved to their weighted mean and scaled to unit spread, so the fits stay well
// conditioned for ellipses of thousands of pixels.
struct tsFrame
{
    double mx = 0, my = 0, scale = 1;
};

// The scale is the weighted root mean square distance from the mean. Empty weights count as 1
// each. Without positive total weight the scale stays 1, as it does when the points coincide, so
// callers can divide by it.
tsFrame frameOf(const std::vector<tsPoint>& av, const std::vector<double>& aw)
{
    tsFrame f;
    double lnSum = 0;
    for (size_t i = 0; i < av.size(); ++i)
    {
        const double w = aw.empty() ? 1.0 : aw[i];
        f.mx += w * av[i].x;
        f.my += w * av[i].y;
        lnSum += w;
    }
    if (!(lnSum > 0))
        return f;
    f.mx /= lnSum;
    f.my /= lnSum;
    double lnSpread = 0;
    for (size_t i = 0; i < av.size(); ++i)
    {
        const double w = aw.empty() ? 1.0 : aw[i];
        lnSpread += w * ((av[i].x - f.mx) * (av[i].x - f.mx) + (av[i].y - f.my) * (av[i].y - f.my));
    }
    lnSpread = std::sqrt(lnSpread / lnSum);
    f.scale = lnSpread > 0 ? lnSpread : 1.0;
    return f;
}

// A x^2 + B xy + C y^2 + D x + E y + F = 0 in the normalised frame, as an ellipse in image
// coordinates.
bool fromConic(const double* k, const tsFrame& f, tsEllipse* apOut)
{
    double A = k[0], B = k[1], C = k[2], D = k[3], E = k[4], F = k[5];
    // Negative only for the ellipse family; parabolas give 0 and hyperbolas a positive value. The
    // negated test also turns away NaN.
    const double lnDisc = B * B - 4 * A * C;
    if (!(lnDisc < 0))
        return false;
    // Flipping all six signs keeps the same curve. With A + C positive the conic is negative
    // inside the ellipse, which the tests on F0, l1 and l2 below rely on.
    if (A + C < 0)
    {
        A = -A, B = -B, C = -C, D = -D, E = -E, F = -F;
    }
    const double x0 = (2 * C * D - B * E) / lnDisc;
    const double y0 = (2 * A * E - B * D) / lnDisc;
    // The conic's value at its centre, where the gradient vanishes. Zero would be a single point
    // and a positive value no real curve.
    const double F0 = A * x0 * x0 + B * x0 * y0 + C * y0 * y0 + D * x0 + E * y0 + F;
    if (!(F0 < 0))
        return false;
    // This angle makes l1 the larger eigenvalue, so a comes out as the shorter semi-axis. For x^2
    // / 4 + y^2 = 1, atan2(0, -0.75) gives theta = 90 degrees, l1 = 1, l2 = 0.25, hence a = 1 and
    // b = 2. Callers must not assume a >= b.
    const double theta = 0.5 * std::atan2(B, A - C);
    const double c = std::cos(theta), s = std::sin(theta);
    const double l1 = A * c * c + B * c * s + C * s * s;
    const double l2 = A * s * s - B * c * s + C * c * c;
    if (!(l1 > 0) || !(l2 > 0))
        return false;
    tsEllipse e;
    e.cx = f.mx + f.scale * x0;
    e.cy = f.my + f.scale * y0;
    e.a = f.scale * std::sqrt(-F0 / l1);
    e.b = f.scale * std::sqrt(-F0 / l2);
    e.theta = theta;
    if (!e.isValid())
        return false;
    *apOut = e;
    return true;
}
} // namespace

bool tsEllipse::isValid() const
{
    return std::isfinite(cx) && std::isfinite(cy) && std::isfinite(a) && std::isfinite(b) && std::isfinite(theta) &&
           a > 0 && b > 0;
}

// t is the parameter of (a cos t, b sin t), not the polar angle of the point; the two agree in
// general only on a circle.
tsPoint tsEllipse::at(double t) const
{
    const double c = std::cos(theta), s = std::sin(theta);
    const double u = a * std::cos(t), v = b * std::sin(t);
    return tsPoint{cx + u * c - v * s, cy + u * s + v * c};
}

tsPoint tsEllipse::normalAt(double t) const
{
    const double c = std::cos(theta), s = std::sin(theta);
    // The gradient of the ellipse equation, which points outward. With a = 2, b = 1 and t = 45
    // degrees it is (0.354, 0.707), normalised to (0.447, 0.894).
    double nu = std::cos(t) / a, nv = std::sin(t) / b;
    const double lnLen = std::hypot(nu, nv);
    nu /= lnLen;
    nv /= lnLen;
    return tsPoint{nu * c - nv * s, nu * s + nv * c};
}

double tsEllipse::nearestParameter(const tsPoint& p) const
{
    const double c = std::cos(theta), s = std::sin(theta);
    const double dx = p.x - cx, dy = p.y - cy;
    const double u = dx * c + dy * s, v = -dx * s + dy * c;
    // The start is the parameter at which the ray from the centre through p meets the ellipse,
    // already exact for a point on the ellipse.
    return nearestParameter(p, std::atan2(a * v, b * u), 8);
}

double tsEllipse::nearestParameter(const tsPoint& p, double anStart, int anSteps) const
{
    const double c = std::cos(theta), s = std::sin(theta);
    const double dx = p.x - cx, dy = p.y - cy;
    const double u = dx * c + dy * s, v = -dx * s + dy * c;
    double t = anStart;
    // Minimises |(u, v) - (a cos t, b sin t)|^2 over t.
    for (int i = 0; i < anSteps; ++i)
    {
        const double ct = std::cos(t), st = std::sin(t);
        // g and h are minus half the first and second derivatives of the squared distance; the
        // signs cancel in g / h. At the centre of a circle h is 0, as all points are equally near,
        // and the start is kept.
        const double g = (a * a - b * b) * st * ct - u * a * st + v * b * ct;
        const double h = (a * a - b * b) * (ct * ct - st * st) - u * a * ct - v * b * st;
        if (h == 0)
            break;
        const double lnStep = g / h;
        t -= lnStep;
        if (std::abs(lnStep) < 1e-12)
            break;
    }
    return t;
}

double tsEllipse::distance(const tsPoint& p) const
{
    double t = nearestParameter(p);
    return distance(p, &t);
}

// Signed: positive outside, negative inside. The parameter must start near the solution, since
// only three steps are taken and Newton's method can settle on another stationary point. It is
// written back for the next call.
double tsEllipse::distance(const tsPoint& p, double* apParameter) const
{
    // In the ellipse's own axes: Newton steps on the parameter, then the offset along the
    // normal there.
    const double c = std::cos(theta), s = std::sin(theta);
    const double dx = p.x - cx, dy = p.y - cy;
    const double u = dx * c + dy * s, v = -dx * s + dy * c;
    double t = *apParameter, ct = std::cos(t), st = std::sin(t);
    for (int i = 0; i < 3; ++i)
    {
        const double g = (a * a - b * b) * st * ct - u * a * st + v * b * ct;
        const double h = (a * a - b * b) * (ct * ct - st * st) - u * a * ct - v * b * st;
        if (h == 0)
            break;
        t -= g / h;
        ct = std::cos(t);
        st = std::sin(t);
    }
    *apParameter = t;
    double nu = ct / a, nv = st / b;
    const double lnLen = std::hypot(nu, nv);
    nu /= lnLen;
    nv /= lnLen;
    return (u - a * ct) * nu + (v - b * st) * nv;
}

bool fitEllipse(const std::vector<tsPoint>& av, const std::vector<double>& aw, tsEllipse* apOut)
{
    if (av.size() < 5 || (!aw.empty() && aw.size() != av.size()))
        return false;
    const tsFrame f = frameOf(av, aw);
    // Scatter matrices of the quadratic part (x^2, xy, y^2) and the linear part (x, y, 1).
    double S1[9] = {0}, S2[9] = {0}, S3[9] = {0};
    for (size_t i = 0; i < av.size(); ++i)
    {
        const double w = aw.empty() ? 1.0 : aw[i];
        // Points of zero weight, such as outliers a robust weighting has dropped, add nothing to
        // the scatter.
        if (!(w > 0))
            continue;
        const double x = (av[i].x - f.mx) / f.scale, y = (av[i].y - f.my) / f.scale;
        const double q[3] = {x * x, x * y, y * y}, l[3] = {x, y, 1};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
            {
                S1[r * 3 + c] += w * q[r] * q[c];
                S2[r * 3 + c] += w * q[r] * l[c];
                S3[r * 3 + c] += w * l[r] * l[c];
            }
    }
    const cv::Matx33d m1(S1), m2(S2), m3(S3);
    bool lbOk = false;
    // Fails when the weighted points lie on one line, where the linear part has no unique
    // solution.
    const cv::Matx33d lcInv3 = m3.inv(cv::DECOMP_CHOLESKY, &lbOk);
    if (!lbOk)
        return false;
    // T gives the best D, E, F for any A, B, C, so only a 3 x 3 problem in the quadratic part is
    // left in M.
    const cv::Matx33d T = -lcInv3 * m2.t();
    const cv::Matx33d M = m1 + m2 * T;
    // The constraint 4AC - B^2 = 1: C1^-1 M.
    const cv::Matx33d lcReduced(M(2, 0) / 2, M(2, 1) / 2, M(2, 2) / 2, -M(1, 0), -M(1, 1), -M(1, 2), M(0, 0) / 2,
                                M(0, 1) / 2, M(0, 2) / 2);
    cv::Mat lcValues, lcVectors;
    cv::eigenNonSymmetric(cv::Mat(lcReduced), lcValues, lcVectors);
    for (int i = 0; i < lcVectors.rows; ++i)
    {
        // Eigenvectors lie in rows. Their length and sign do not matter, because fromConic gives
        // the same ellipse for any nonzero multiple; the test below keeps those of elliptic type.
        const double A = lcVectors.at<double>(i, 0), B = lcVectors.at<double>(i, 1), C = lcVectors.at<double>(i, 2);
        if (4 * A * C - B * B <= 0)
            continue;
        const cv::Vec3d lcLinear = T * cv::Vec3d(A, B, C);
        const double k[6] = {A, B, C, lcLinear[0], lcLinear[1], lcLinear[2]};
        if (fromConic(k, f, apOut))
            return true;
    }
    return false;
}

// ap must point to at least five points. Five equations in six coefficients leave one free scale,
// and solveZ returns the solution of unit length. Nothing forces an ellipse here, so points on a
// hyperbola end in false from fromConic.
bool ellipseThrough(const tsPoint* ap, tsEllipse* apOut)
{
    const std::vector<tsPoint> lv(ap, ap + 5);
    const tsFrame f = frameOf(lv, {});
    cv::Matx<double, 5, 6> A;
    for (int i = 0; i < 5; ++i)
    {
        const double x = (ap[i].x - f.mx) / f.scale, y = (ap[i].y - f.my) / f.scale;
        const double r[6] = {x * x, x * y, y * y, x, y, 1};
        for (int j = 0; j < 6; ++j)
            A(i, j) = r[j];
    }
    cv::Mat k;
    cv::SVD::solveZ(cv::Mat(A), k);
    if (k.total() != 6)
        return false;
    return fromConic(k.ptr<double>(), f, apOut);
}

bool fitCircle(const std::vector<tsPoint>& av, const std::vector<double>& aw, double* apCx, double* apCy,
               double* apRadius)
{
    if (av.size() < 3 || (!aw.empty() && aw.size() != av.size()))
        return false;
    const tsFrame f = frameOf(av, aw);
    // x^2 + y^2 + D x + E y + F = 0.
    cv::Matx33d N = cv::Matx33d::zeros();
    cv::Vec3d r(0, 0, 0);
    for (size_t i = 0; i < av.size(); ++i)
    {
        const double w = aw.empty() ? 1.0 : aw[i];
        const double x = (av[i].x - f.mx) / f.scale, y = (av[i].y - f.my) / f.scale;
        const double row[3] = {x, y, 1}, b = -(x * x + y * y);
        for (int p = 0; p < 3; ++p)
        {
            for (int q = 0; q < 3; ++q)
                N(p, q) += w * row[p] * row[q];
            r[p] += w * row[p] * b;
        }
    }
    cv::Vec3d k;
    // Collinear points make the normal equations singular, and the Cholesky solve then reports
    // failure.
    if (!cv::solve(N, r, k, cv::DECOMP_CHOLESKY))
        return false;
    // Completing the square: a circle about (1, 2) of radius 3 has D = -2, E = -4, F = -4, which
    // gives back the centre and r2 = 1 + 4 + 4 = 9.
    const double cx = -k[0] / 2, cy = -k[1] / 2, r2 = cx * cx + cy * cy - k[2];
    if (!(r2 > 0))
        return false;
    *apCx = f.mx + f.scale * cx;
    *apCy = f.my + f.scale * cy;
    *apRadius = f.scale * std::sqrt(r2);
    return std::isfinite(*apCx) && std::isfinite(*apCy) && std::isfinite(*apRadius);
}
} // namespace tnConicFit
