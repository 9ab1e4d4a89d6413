#ifndef TNCONICFIT_H
#define TNCONICFIT_H

// Ellipses and circles fitted to points, inside the vision layer. Image coordinates (y
// downwards); an ellipse's angle is that of its first axis in those coordinates, radians.
#include <vector>

namespace tnConicFit
{
struct tsPoint
{
    double x = 0;
    double y = 0;
};

struct tsEllipse
{
    double cx = 0;
    double cy = 0;
    double a = 0; // semi-axis along the angle
    double b = 0; // semi-axis across it
    double theta = 0;

    bool isValid() const;
    // The point at parameter t and the outward unit normal there.
    tsPoint at(double t) const;
    tsPoint normalAt(double t) const;
    // The parameter whose point is nearest to p (Newton steps from the radial guess, or from
    // a parameter known to be close; exact for points within a fraction of the smaller
    // semi-axis of the outline).
    double nearestParameter(const tsPoint& p) const;
    double nearestParameter(const tsPoint& p, double anStart, int anSteps) const;
    // Signed distance (positive outside) of a point near the outline; with apParameter (in:
    // a close parameter, out: the nearest) fewer steps are needed.
    double distance(const tsPoint& p) const;
    double distance(const tsPoint& p, double* apParameter) const;
    double meanAxis() const { return a + b; }
};

// Least-squares ellipse through weighted points (the direct fit, which returns an ellipse
// whenever the points allow one); weights may be empty (all 1). False when the points do
// not determine an ellipse.
bool fitEllipse(const std::vector<tsPoint>& avPoints, const std::vector<double>& avWeights, tsEllipse* apOut);
// The conic through five points, when it is an ellipse.
bool ellipseThrough(const tsPoint* apFive, tsEllipse* apOut);
// Least-squares circle (algebraic fit) through weighted points.
bool fitCircle(const std::vector<tsPoint>& avPoints, const std::vector<double>& avWeights, double* apCx,
               double* apCy, double* apRadius);
} // namespace tnConicFit

#endif // TNCONICFIT_H
