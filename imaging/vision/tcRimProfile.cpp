/*
 * Fits a row of evenly spaced grey samples with a line of light multiplied by what passes a
 * blurred step, a blurred band or both, using damped least squares. A first fit tries step and
 * band separately from guessed positions, then both together from each result; a refit starts from
 * a known profile and keeps its kind. Either way the shape (centre, width, blur) is clamped, light
 * and contrasts are solved linearly for it, and then the free parameters are refined together. The
 * parameters travel as one vector whose indices are also the bits of the mask of free ones.
 */
#include "tcRimProfile.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>

namespace
{
// In the units of the sample offsets. The lower bound stays above 0 because the model divides by
// the blur.
const double cnMinBlur = 0.3;
const double cnMaxBlur = 8.0;
const int cnParams = 7;
typedef cv::Matx<double, cnParams, cnParams> tcMat7;
typedef cv::Vec<double, cnParams> tcVec7;

// The complementary function keeps its precision far out in the lower tail, where 1 + erf would
// cancel.
double normalCdf(double x)
{
    return 0.5 * std::erfc(-x * 0.70710678118654752);
}

// The normal distribution function (to 1e-7) and density at z, from one exponential: the
// rational approximation of the error function in Abramowitz and Stegun (7.1.26).
void normalCdfPdf(double z, double* apCdf, double* apPdf)
{
    // Serves twice: with x = |z| / sqrt(2), exp(-x * x) in the error function equals the
    // exponential of the density.
    const double lnExp = std::exp(-0.5 * z * z);
    const double x = std::abs(z) * 0.70710678118654752;
    const double t = 1.0 / (1.0 + 0.3275911 * x);
    // Holds for x >= 0 only, hence the absolute value above and the mirroring by sign below. At z
    // = 0, t is 1, the coefficients add up to almost 1, and the result is 0.5.
    const double lnErf =
        1.0 - ((((1.061405429 * t - 1.453152027) * t + 1.421413741) * t - 0.284496736) * t + 0.254829592) * t * lnExp;
    *apCdf = z >= 0 ? 0.5 * (1.0 + lnErf) : 0.5 * (1.0 - lnErf);
    *apPdf = 0.39894228040143268 * lnExp;
}

// Parameters: offset, slope, step, band, centre, width, blur.
enum
{
    // The order matters: solveLinear uses 0 to 3 as its columns, so the four linear parameters
    // must come first, and cnParams must match the count.
    eOffset,
    eSlope,
    eStep,
    eBand,
    eCentre,
    eWidth,
    eBlur
};

// The parameters a kind of profile leaves free (the others stay 0).
unsigned freeParameters(tcRimProfile::teKind aeKind)
{
    const unsigned lnCommon = (1u << eOffset) | (1u << eSlope) | (1u << eCentre) | (1u << eBlur);
    switch (aeKind)
    {
    case tcRimProfile::eStep:
        return lnCommon | (1u << eStep);
    case tcRimProfile::eBand:
        return lnCommon | (1u << eBand) | (1u << eWidth);
    default:
        return lnCommon | (1u << eStep) | (1u << eBand) | (1u << eWidth);
    }
}

// Sample i lies at s0 + i * ds. The values are held by reference, so the vector must outlive this
// object.
struct tcSamples
{
    const std::vector<double>& v;
    double s0, ds, maxWidth;
    unsigned free;
    double at(size_t i) const { return s0 + double(i) * ds; }
    double first() const { return s0; }
    double last() const { return at(v.size() - 1); }
};

// Keeps the shape inside the samples: blur and width in range, and the whole band (with
// some of its blur) inside the sampled offsets.
void clampShape(const tcSamples& p, tcVec7* apParams)
{
    // Blur and width come first because the room left for the centre depends on them. With width 5
    // and blur 1.2 the reach is 2.5 + 1.8 + 0.5 = 4.8, so samples from -10 to 10 allow centres
    // from -5.2 to 5.2. When the samples are too short for that, the centre goes to their middle.
    tcVec7& q = *apParams;
    q[eBlur] = std::clamp(q[eBlur], cnMinBlur, cnMaxBlur);
    q[eWidth] = (p.free & (1u << eWidth)) ? std::clamp(q[eWidth], 0.0, p.maxWidth) : 0.0;
    const double lnReach = 0.5 * q[eWidth] + 1.5 * q[eBlur] + 0.5;
    const double lo = p.first() + lnReach, hi = p.last() - lnReach;
    q[eCentre] = lo < hi ? std::clamp(q[eCentre], lo, hi) : 0.5 * (p.first() + p.last());
}

// Sum of squared residuals; with apA and apG also the normal equations of the model
//     v(s) = (offset + slope s) (1 + step F0 + band B): the light times what passes.
double evaluate(const tcSamples& p, const tcVec7& q, tcMat7* apA, tcVec7* apG)
{
    // apA and apG go together: both given, or both null for the cost alone.
    double lnCost = 0;
    if (apA)
    {
        *apA = tcMat7::zeros();
        *apG = tcVec7::all(0);
    }
    const double lnSigma = q[eBlur], hw = 0.5 * q[eWidth] / lnSigma;
    for (size_t i = 0; i < p.v.size(); ++i)
    {
        const double s = p.at(i), z = (s - q[eCentre]) / lnSigma;
        double F0, Fp, Fm, g0, gp, gm;
        normalCdfPdf(z, &F0, &g0);
        normalCdfPdf(z + hw, &Fp, &gp);
        normalCdfPdf(z - hw, &Fm, &gm);
        // A box blurred by the same sigma, as the difference of its two edges. It is 0 everywhere
        // at width 0.
        const double lnBandShape = Fp - Fm;
        const double lnLight = q[eOffset] + q[eSlope] * s;
        const double lnPass = 1 + q[eStep] * F0 + q[eBand] * lnBandShape;
        // Measured minus model, while J is the derivative of the model; the solution of A d = g is
        // therefore added to the parameters, not subtracted.
        const double r = p.v[i] - lnLight * lnPass;
        lnCost += r * r;
        if (!apA)
            continue;
        tcVec7 J;
        J[eOffset] = lnPass;
        J[eSlope] = s * lnPass;
        J[eStep] = lnLight * F0;
        J[eBand] = lnLight * lnBandShape;
        J[eCentre] = -lnLight * (q[eStep] * g0 + q[eBand] * (gp - gm)) / lnSigma;
        // Widening moves the two edges apart, so their densities add here, while for the centre
        // they subtract.
        J[eWidth] = lnLight * q[eBand] * (gp + gm) / (2 * lnSigma);
        J[eBlur] = -lnLight * (q[eStep] * g0 * z + q[eBand] * (gp * (z + hw) - gm * (z - hw))) / lnSigma;
        // Clears the row, column and right-hand side of a fixed parameter; with the 1 put on its
        // diagonal below, its step comes out as 0.
        for (int a = 0; a < cnParams; ++a)
            if (!(p.free & (1u << a)))
                J[a] = 0;
        for (int a = 0; a < cnParams; ++a)
        {
            (*apG)[a] += J[a] * r;
            for (int b = a; b < cnParams; ++b)
                (*apA)(a, b) += J[a] * J[b];
        }
    }
    if (apA)
        for (int a = 0; a < cnParams; ++a)
        {
            for (int b = 0; b < a; ++b)
                (*apA)(a, b) = (*apA)(b, a);
            // A fixed parameter's equation keeps it where it is.
            if (!(p.free & (1u << a)))
                (*apA)(a, a) = 1;
        }
    return lnCost;
}

// Starting values of the light and the contrasts for a fixed shape: the products of the
// model solved as independent terms (offset, slope, and the contrasts times the offset).
void solveLinear(const tcSamples& p, tcVec7* apParams)
{
    // The product of slope and contrasts is left out, so with sloping light this is only a start
    // for refine. The blur must already be clamped.
    tcVec7& q = *apParams;
    cv::Matx44d N = cv::Matx44d::zeros();
    cv::Vec4d r(0, 0, 0, 0);
    const double lnSigma = q[eBlur], hw = 0.5 * q[eWidth] / lnSigma;
    for (size_t i = 0; i < p.v.size(); ++i)
    {
        const double s = p.at(i), z = (s - q[eCentre]) / lnSigma;
        const cv::Vec4d x(1.0, s, normalCdf(z), normalCdf(z + hw) - normalCdf(z - hw));
        for (int a = 0; a < 4; ++a)
        {
            for (int b = 0; b < 4; ++b)
                N(a, b) += x[a] * x[b];
            r[a] += x[a] * p.v[i];
        }
    }
    // Keeps the matrix solvable when a column vanishes, as the band's does at width 0.
    const double lnRidge = 1e-9 * (N(0, 0) + N(1, 1) + N(2, 2) + N(3, 3)) + 1e-12;
    for (int a = 0; a < 4; ++a)
    {
        N(a, a) += lnRidge;
        // A fixed contrast: its column left out.
        if (!(p.free & (1u << a)))
        {
            for (int b = 0; b < 4; ++b)
                N(a, b) = N(b, a) = 0;
            N(a, a) = 1;
            r[a] = 0;
        }
    }
    const cv::Vec4d k = N.solve(r, cv::DECOMP_CHOLESKY);
    q[eOffset] = k[0];
    q[eSlope] = k[1];
    // The contrasts are relative to the light: an offset of 100 with a step term of -40 gives step
    // -0.4. An offset near 0 is replaced by 1 to avoid the division.
    const double lnLevel = std::abs(k[0]) > 1e-12 ? k[0] : 1.0;
    q[eStep] = k[2] / lnLevel;
    q[eBand] = k[3] / lnLevel;
}

// Levenberg-Marquardt on every parameter, from a shape whose linear part is solved first.
double refine(const tcSamples& p, tcVec7* apParams, int anMaxIterations)
{
    // Only centre, width and blur of the start count; light and contrasts are overwritten by
    // solveLinear.
    tcVec7 q = *apParams;
    clampShape(p, &q);
    solveLinear(p, &q);
    tcMat7 A;
    tcVec7 g;
    double lnCost = evaluate(p, q, &A, &g);
    double lnLambda = 1e-3;
    for (int lnIter = 0; lnIter < anMaxIterations; ++lnIter)
    {
        bool lbImproved = false;
        bool lbDone = false;
        for (int lnTry = 0; lnTry < 10 && !lbImproved; ++lnTry)
        {
            tcMat7 B = A;
            // Scaling the damping by the diagonal suits parameters of very different size; the
            // small constant helps where a diagonal is 0.
            for (int a = 0; a < cnParams; ++a)
                B(a, a) += lnLambda * A(a, a) + 1e-12;
            const tcVec7 d = B.solve(g, cv::DECOMP_CHOLESKY);
            tcVec7 t = q + d;
            // Clamped before it is evaluated, so that an accepted cost belongs to parameters
            // within range.
            clampShape(p, &t);
            tcMat7 At;
            tcVec7 gt;
            const double lnNew = evaluate(p, t, &At, &gt);
            // A cost that is not finite counts as a failed try and raises the damping. An equal
            // cost is accepted, and then ends the loop through lbDone.
            if (std::isfinite(lnNew) && lnNew <= lnCost)
            {
                lbDone = lnCost - lnNew <= 1e-9 * (lnCost + 1e-30) ||
                         (std::abs(t[eCentre] - q[eCentre]) < 1e-4 && std::abs(t[eWidth] - q[eWidth]) < 1e-4 &&
                          std::abs(t[eBlur] - q[eBlur]) < 1e-4);
                q = t;
                A = At;
                g = gt;
                lnCost = lnNew;
                lnLambda = std::max(1e-9, lnLambda * 0.2);
                lbImproved = true;
            }
            else
                lnLambda *= 10;
        }
        // Ten dampings, each ten times stronger than the last, without a gain mean that no better
        // point is in reach.
        if (!lbImproved || lbDone)
            break;
    }
    *apParams = q;
    return lnCost;
}

tcRimProfile toProfile(const tcVec7& q, double anCost, size_t anCount, tcRimProfile::teKind aeKind)
{
    tcRimProfile r;
    r.kind = aeKind;
    r.offset = q[eOffset];
    r.slope = q[eSlope];
    r.step = q[eStep];
    r.band = q[eBand];
    r.centre = q[eCentre];
    r.width = q[eWidth];
    r.blur = q[eBlur];
    r.rms = std::sqrt(anCost / double(anCount));
    return r;
}

bool finite(const tcRimProfile& r)
{
    return std::isfinite(r.centre) && std::isfinite(r.rms) && std::isfinite(r.step) && std::isfinite(r.band) &&
           std::isfinite(r.offset) && std::isfinite(r.slope);
}
// The best fit of a step alone or a band alone: from where the profile changes fastest (a
// step) or strays furthest from its median (a band, narrow and wide).
double fitKind(const std::vector<double>& av, double anS0, double anDs, double anMaxWidth, tcRimProfile::teKind aeKind,
               tcVec7* apBest)
{
    const tcSamples p{av, anS0, anDs, std::max(0.0, anMaxWidth), freeParameters(aeKind)};
    // Sorted in a copy, since the search below needs the samples in their order.
    std::vector<double> lvSorted(av);
    std::nth_element(lvSorted.begin(), lvSorted.begin() + long(lvSorted.size() / 2), lvSorted.end());
    const double lnMedian = lvSorted[lvSorted.size() / 2];
    // The steepness is a difference across both neighbours, so it starts at 1 and needs at least
    // three samples; the callers demand twelve.
    size_t lnFar = 0, lnSteep = 1;
    for (size_t i = 1; i + 1 < av.size(); ++i)
    {
        if (std::abs(av[i] - lnMedian) > std::abs(av[lnFar] - lnMedian))
            lnFar = i;
        if (std::abs(av[i + 1] - av[i - 1]) > std::abs(av[lnSteep + 1] - av[lnSteep - 1]))
            lnSteep = i;
    }
    const std::vector<double> lvCentres{aeKind == tcRimProfile::eStep ? p.at(lnSteep) : p.at(lnFar)};
    // Two starting widths, because the refinement only descends to the minimum nearest its start.
    const std::vector<double> lvWidths =
        aeKind == tcRimProfile::eStep ? std::vector<double>{0.0} : std::vector<double>{1.0, 5.0};
    // Costs are sums of squares, so -1 can stand for no fit; apBest is then left unwritten.
    double lnBest = -1;
    for (double c : lvCentres)
        for (double w : lvWidths)
        {
            tcVec7 q = tcVec7::all(0);
            q[eCentre] = c;
            q[eWidth] = std::min(w, p.maxWidth);
            q[eBlur] = 1.2;
            const double lnCost = refine(p, &q, 25);
            if (std::isfinite(lnCost) && (lnBest < 0 || lnCost < lnBest))
            {
                lnBest = lnCost;
                *apBest = q;
            }
        }
    return lnBest;
}
} // namespace

bool tcRimProfile::fit(const std::vector<double>& av, double anS0, double anDs, double anMaxWidth, tcRimProfile* apOut)
{
    // Twelve samples stand against up to seven free parameters. The negated test also turns away a
    // spacing that is not a number.
    if (av.size() < 12 || !(anDs > 0))
        return false;
    tcVec7 lcStep, lcBand;
    // Inside this member function eStep and eBand are the kinds of the class, not the parameter
    // indices of the same names above.
    const double lnStep = fitKind(av, anS0, anDs, anMaxWidth, eStep, &lcStep);
    const double lnBand = fitKind(av, anS0, anDs, anMaxWidth, eBand, &lcBand);
    teKind lnKind = eBand;
    tcVec7 q = lcBand;
    double lnCost = lnBand;
    if (lnStep >= 0 && (lnCost < 0 || lnStep < lnCost))
    {
        lnKind = eStep;
        q = lcStep;
        lnCost = lnStep;
    }
    if (lnCost < 0)
        return false;
    // Both together, from each of the two; taken only when it leaves clearly less (a third
    // less) unexplained.
    const tcSamples p{av, anS0, anDs, std::max(0.0, anMaxWidth), freeParameters(eBandAndStep)};
    tcVec7 lcBoth = lcBand, lcFromStep = lcStep;
    // A pure step ends with width 0, where the band has no effect on the model, so it is given
    // some width to start from.
    lcFromStep[eWidth] = std::min(2.0, p.maxWidth);
    double lnBoth = lnBand >= 0 ? refine(p, &lcBoth, 25) : -1;
    const double lnFromStep = lnStep >= 0 ? refine(p, &lcFromStep, 25) : -1;
    if (lnFromStep >= 0 && (lnBoth < 0 || lnFromStep < lnBoth))
    {
        lcBoth = lcFromStep;
        lnBoth = lnFromStep;
    }
    // The fuller model has more freedom and tends to fit closer anyway. If the better single shape
    // leaves 90, both together must get below 60.3.
    if (lnBoth >= 0 && std::isfinite(lnBoth) && lnBoth < 0.67 * lnCost)
    {
        lnKind = eBandAndStep;
        q = lcBoth;
        lnCost = lnBoth;
    }
    const tcRimProfile r = toProfile(q, lnCost, av.size(), lnKind);
    if (!finite(r))
        return false;
    *apOut = r;
    return true;
}

// Only the old shape and kind are used, with no contest between kinds, so the start should already
// be close. On failure the profile stays as it was.
bool tcRimProfile::refit(const std::vector<double>& av, double anS0, double anDs, double anMaxWidth, tcRimProfile* apInOut)
{
    if (av.size() < 12 || !(anDs > 0))
        return false;
    const tcSamples p{av, anS0, anDs, std::max(0.0, anMaxWidth), freeParameters(apInOut->kind)};
    tcVec7 q = tcVec7::all(0);
    q[eCentre] = apInOut->centre;
    q[eWidth] = apInOut->width;
    q[eBlur] = apInOut->blur;
    const double lnCost = refine(p, &q, 30);
    const tcRimProfile r = toProfile(q, lnCost, av.size(), apInOut->kind);
    if (!std::isfinite(lnCost) || !finite(r))
        return false;
    *apInOut = r;
    return true;
}

// The same model as in evaluate, but with the library's error function. Far below the centre the
// step passes 1, far above it 1 + step.
double tcRimProfile::value(double s) const
{
    const double z = (s - centre) / blur, hw = 0.5 * width / blur;
    return (offset + slope * s) * (1 + step * normalCdf(z) + band * (normalCdf(z + hw) - normalCdf(z - hw)));
}

double tcRimProfile::contrast() const
{
    // A band narrower than its blur never reaches its full contrast.
    const double lnPeak = normalCdf(0.5 * width / blur) - normalCdf(-0.5 * width / blur);
    const double lnLight = std::abs(offset + slope * centre);
    // The larger of the two, not their sum. With light 100, step 0.2, band 0.5, width 2 and blur 1
    // the peak is 0.683, so the band's 34 wins over the step's 20.
    return lnLight * std::max(std::abs(step), std::abs(band) * lnPeak);
}
