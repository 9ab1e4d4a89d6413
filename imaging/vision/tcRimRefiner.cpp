#include "tcRimRefiner.h"

#include <algorithm>
#include <cmath>

using tnConicFit::tsEllipse;
using tnConicFit::tsPoint;

namespace
{
const double cnPi = 3.14159265358979323846;
// Samples along a normal, half a pixel apart, each the mean of samples across it.
const double cnStep = 0.5;
const int cnMinNormals = 96;
// A normal's match to the rim's profile counts when its contrast is this many standard
// errors above nothing.
const double cnMinSignificance = 3.0;
// Tukey's constant for the robust ellipse fit.
const double cnTukey = 4.685;

// The median; reorders the values.
double medianOf(std::vector<double>* apValues)
{
    std::vector<double>& v = *apValues;
    if (v.empty())
        return 0;
    const auto m = v.begin() + long(v.size() / 2);
    std::nth_element(v.begin(), m, v.end());
    return *m;
}

double median(std::vector<double> v)
{
    return medianOf(&v);
}

// The mean of the middle half of the values (robust, and less noisy than the median);
// reorders the values.
double trimmedMean(std::vector<double>* apValues)
{
    std::vector<double>& v = *apValues;
    if (v.size() < 4)
        return medianOf(apValues);
    const auto lo = v.begin() + long(v.size() / 4), hi = v.begin() + long(v.size() - v.size() / 4);
    std::nth_element(v.begin(), lo, v.end());
    std::nth_element(lo, hi, v.end());
    double lnSum = 0;
    for (auto i = lo; i != hi; ++i)
        lnSum += *i;
    return lnSum / double(hi - lo);
}

// One normal of the current ellipse and what was read and found along it.
struct tsNormal
{
    tsPoint p, n;
    double t = 0; // parameter on the ellipse
    std::vector<double> v; // profile divided by its median
    double level = 0;      // that median
    double shift = 0;      // offset of the rim's profile along this normal against the template
    double gain = 0;
    bool read = false;
    bool matched = false;
};

// The template: samples at offsets s0 + k * cnStep.
struct tsTemplate
{
    std::vector<double> t;
    double s0 = 0;

    // Cubic (Catmull-Rom) value and slope at offset s; false outside the samples.
    bool at(double s, double* apValue, double* apSlope) const
    {
        const double x = (s - s0) / cnStep;
        const int k = int(std::floor(x));
        if (k < 0 || k + 1 >= int(t.size()))
            return false;
        const double u = x - k;
        const double p0 = t[size_t(std::max(k - 1, 0))], p1 = t[size_t(k)], p2 = t[size_t(k + 1)];
        const double p3 = t[size_t(std::min(k + 2, int(t.size()) - 1))];
        const double a = -0.5 * p0 + 1.5 * p1 - 1.5 * p2 + 0.5 * p3;
        const double b = p0 - 2.5 * p1 + 2 * p2 - 0.5 * p3;
        const double c = -0.5 * p0 + 0.5 * p2;
        *apValue = ((a * u + b) * u + c) * u + p1;
        *apSlope = ((3 * a * u + 2 * b) * u + c) / cnStep;
        return true;
    }
};

class tcPass
{
public:
    tcPass(const cv::Mat& acGray, const tcSearchArea& acArea, const tsEllipse& e, double anUncertainty, double anMaxWidth,
           int anMaxNormals)
        : mcGray(acGray), mcArea(acArea), mcEllipse(e), mnU(anUncertainty), mnMaxWidth(anMaxWidth)
    {
        mnHalf = std::min(mnU + 0.5 * mnMaxWidth + 4.0, 0.45 * std::min(e.a, e.b));
        mnCount = int(std::lround(2 * mnHalf / cnStep)) + 1;
        const double lnPerimeter = cnPi * (3 * (e.a + e.b) - std::sqrt((3 * e.a + e.b) * (e.a + 3 * e.b)));
        mvNormals.resize(size_t(std::clamp(int(lnPerimeter / 3), std::min(cnMinNormals, anMaxNormals), anMaxNormals)));
        mnCurvatureRadius = std::min(e.a, e.b) * std::min(e.a, e.b) / std::max(e.a, e.b);
    }

    int normalCount() const { return int(mvNormals.size()); }

    void readProfiles()
    {
        for (size_t i = 0; i < mvNormals.size(); ++i)
        {
            tsNormal& r = mvNormals[i];
            r.t = 2 * cnPi * double(i) / double(mvNormals.size());
            r.p = mcEllipse.at(r.t);
            r.n = mcEllipse.normalAt(r.t);
            r.read = readOne(&r);
        }
    }

    // Lines the profiles up with each other when the ellipse may be several pixels off:
    // the template is their median, each profile is moved to where its slopes correlate
    // best with the template's, and again.
    void align()
    {
        const int m = int(std::ceil(mnU / cnStep));
        for (int lnRound = 0; lnRound < 2; ++lnRound)
        {
            buildTemplate();
            std::vector<double> dT(mcTemplate.t.size(), 0.0);
            for (size_t k = 1; k + 1 < dT.size(); ++k)
                dT[k] = mcTemplate.t[k + 1] - mcTemplate.t[k - 1];
            std::vector<double> lvShifts;
            for (tsNormal& r : mvNormals)
            {
                if (!r.read)
                    continue;
                r.shift = correlate(r, dT, m);
                lvShifts.push_back(r.shift);
            }
            const double lnMid = median(lvShifts);
            for (tsNormal& r : mvNormals)
                r.shift -= lnMid;
        }
    }

    // The template from the profiles moved by their shifts, and the rim's profile fitted to
    // it: afresh, or from the profile of the pass before (moved to the new ellipse).
    bool fitTemplate(bool abAfresh, tcRimProfile* apProfile)
    {
        buildTemplate();
        if (mcTemplate.t.size() < 12)
            return false;
        if (!abAfresh)
        {
            apProfile->centre = 0;
            if (tcRimProfile::refit(mcTemplate.t, mcTemplate.s0, cnStep, mnMaxWidth, apProfile))
                return true;
        }
        return tcRimProfile::fit(mcTemplate.t, mcTemplate.s0, cnStep, mnMaxWidth, apProfile);
    }

    // Each profile matched to the template: its offset, gain and whether the match holds.
    void match(const tcRimProfile& acProfile)
    {
        const double lnReach = 0.5 * acProfile.width + 2.5 * acProfile.blur + 2.0;
        for (tsNormal& r : mvNormals)
        {
            r.matched = false;
            if (r.read)
                r.matched = matchOne(&r, acProfile.centre, lnReach);
        }
    }

    // Robust ellipse through the rim points; the share of normals it keeps and the scale of
    // what they miss it by.
    bool fitEllipse(double anCentre, tsEllipse* apOut, std::vector<tsPoint>* apInliers, double* apScore, double* apScale)
    {
        std::vector<tsPoint> lvPoints;
        std::vector<double> lvShift, lvT;
        for (const tsNormal& r : mvNormals)
            if (r.matched)
            {
                const double s = anCentre + r.shift;
                lvPoints.push_back(tsPoint{r.p.x + s * r.n.x, r.p.y + s * r.n.y});
                lvShift.push_back(r.shift);
                lvT.push_back(r.t);
            }
        if (lvPoints.size() < 12 || lvPoints.size() < mvNormals.size() * 15 / 100)
            return false;
        // First weights from the offsets against the current ellipse.
        std::vector<double> lvRes(lvPoints.size());
        const double lnMid = median(lvShift);
        for (size_t i = 0; i < lvPoints.size(); ++i)
            lvRes[i] = lvShift[i] - lnMid;
        std::vector<double> lvWeights;
        double lnScale = weigh(lvRes, &lvWeights);
        tsEllipse e;
        for (int lnIter = 0; lnIter < 5; ++lnIter)
        {
            if (!tnConicFit::fitEllipse(lvPoints, lvWeights, &e))
                return false;
            // The fitted ellipse's parameters follow the normals' (its axes may come swapped).
            if (lnIter == 0)
                for (size_t i = 0; i < lvPoints.size(); ++i)
                    lvT[i] = e.nearestParameter(lvPoints[i]);
            for (size_t i = 0; i < lvPoints.size(); ++i)
                lvRes[i] = e.distance(lvPoints[i], &lvT[i]);
            lnScale = weigh(lvRes, &lvWeights);
        }
        apInliers->clear();
        const double lnKeep = std::max(3 * lnScale, 0.3);
        for (size_t i = 0; i < lvPoints.size(); ++i)
            if (lvWeights[i] > 0 && std::abs(lvRes[i]) <= lnKeep)
                apInliers->push_back(lvPoints[i]);
        *apOut = e;
        *apScore = 100.0 * double(apInliers->size()) / double(mvNormals.size());
        *apScale = lnScale;
        return true;
    }

    double background() const
    {
        std::vector<double> v;
        for (const tsNormal& r : mvNormals)
            if (r.read)
                v.push_back(r.level);
        return median(v);
    }

private:
    bool readOne(tsNormal* apNormal)
    {
        // Samples across the normal, averaged: four a pixel apart where the outline is large
        // enough to stay within a hundredth of a pixel of its tangent over them, else two.
        const tsPoint p = apNormal->p, n = apNormal->n, t{-n.y, n.x};
        const bool lbWide = mnCurvatureRadius > 250;
        const float lnReach = lbWide ? 1.5f : 0.5f;
        for (double s : {-mnHalf, mnHalf})
            for (double j : {-lnReach, lnReach})
                if (!mcArea.contains(p.x + s * n.x + j * t.x, p.y + s * n.y + j * t.y, 1.0))
                    return false;
        // Every sample lies a pixel or more inside the image: truncation is the floor.
        const uchar* lpData = mcGray.data;
        const size_t lnStride = mcGray.step;
        const auto lfSample = [lpData, lnStride](float x, float y) {
            const int x0 = int(x), y0 = int(y);
            const float fx = x - float(x0), fy = y - float(y0);
            const uchar* r0 = lpData + size_t(y0) * lnStride + size_t(x0);
            const uchar* r1 = r0 + lnStride;
            const float a = r0[0] + fx * float(r0[1] - r0[0]), b = r1[0] + fx * float(r1[1] - r1[0]);
            return a + fy * (b - a);
        };
        std::vector<double>& v = apNormal->v;
        v.resize(size_t(mnCount));
        const float dx = float(cnStep * n.x), dy = float(cnStep * n.y);
        const float tx = 0.5f * float(t.x), ty = 0.5f * float(t.y), ux = 1.5f * float(t.x), uy = 1.5f * float(t.y);
        float x = float(p.x - mnHalf * n.x), y = float(p.y - mnHalf * n.y);
        for (int k = 0; k < mnCount; ++k, x += dx, y += dy)
        {
            float lnValue = 0.5f * (lfSample(x - tx, y - ty) + lfSample(x + tx, y + ty));
            if (lbWide)
                lnValue = 0.5f * lnValue + 0.25f * (lfSample(x - ux, y - uy) + lfSample(x + ux, y + uy));
            v[size_t(k)] = double(lnValue);
        }
        // Each profile in units of the mean grey at its two ends (inside and outside of the
        // outline, wherever the outline lies between them), so that uneven light scales them
        // alike.
        const int lnEnd = std::max(2, mnCount / 8);
        double lnSum = 0;
        for (int k = 0; k < lnEnd; ++k)
            lnSum += v[size_t(k)] + v[size_t(mnCount - 1 - k)];
        apNormal->level = lnSum / (2 * lnEnd);
        if (!(apNormal->level > 0.5))
            return false;
        for (double& u : v)
            u /= apNormal->level;
        return true;
    }

    void buildTemplate()
    {
        mcTemplate.s0 = -mnHalf;
        mcTemplate.t.assign(size_t(mnCount), 1.0);
        std::vector<double> lvColumn;
        int lnRead = 0;
        for (const tsNormal& r : mvNormals)
            lnRead += r.read ? 1 : 0;
        for (int k = 0; k < mnCount; ++k)
        {
            lvColumn.clear();
            const double s = -mnHalf + k * cnStep;
            for (const tsNormal& r : mvNormals)
            {
                if (!r.read)
                    continue;
                // The profile's value at s + shift.
                const double x = (s + r.shift + mnHalf) / cnStep;
                const int j = int(std::floor(x));
                if (j < 0 || j + 1 >= mnCount)
                    continue;
                const double f = x - j;
                lvColumn.push_back(r.v[size_t(j)] * (1 - f) + r.v[size_t(j + 1)] * f);
            }
            if (int(lvColumn.size()) * 3 < lnRead)
                mcTemplate.t[size_t(k)] = std::nan("");
            else
                mcTemplate.t[size_t(k)] = trimmedMean(&lvColumn);
        }
        // Only the run of samples that every shift covered.
        size_t lnFirst = 0, lnLast = mcTemplate.t.size();
        while (lnFirst < lnLast && std::isnan(mcTemplate.t[lnFirst]))
            ++lnFirst;
        while (lnLast > lnFirst && std::isnan(mcTemplate.t[lnLast - 1]))
            --lnLast;
        mcTemplate.t = std::vector<double>(mcTemplate.t.begin() + long(lnFirst), mcTemplate.t.begin() + long(lnLast));
        mcTemplate.s0 = -mnHalf + double(lnFirst) * cnStep;
        for (double& x : mcTemplate.t)
            if (std::isnan(x))
                x = 1.0;
    }

    // The shift (pixels) at which the profile's slopes correlate best with the template's.
    double correlate(const tsNormal& r, const std::vector<double>& dT, int m) const
    {
        const int nT = int(dT.size());
        const int lnOffset = int(std::lround((mcTemplate.s0 + mnHalf) / cnStep));
        std::vector<double> lvScore(size_t(2 * m + 1), -2.0);
        for (int j = -m; j <= m; ++j)
        {
            double sxy = 0, sxx = 0, syy = 0;
            for (int k = 1; k + 1 < mnCount; ++k)
            {
                const int kt = k - j - lnOffset;
                if (kt < 1 || kt + 1 >= nT)
                    continue;
                const double dv = r.v[size_t(k + 1)] - r.v[size_t(k - 1)];
                sxy += dv * dT[size_t(kt)];
                sxx += dv * dv;
                syy += dT[size_t(kt)] * dT[size_t(kt)];
            }
            if (sxx > 0 && syy > 0)
                lvScore[size_t(j + m)] = sxy / std::sqrt(sxx * syy);
        }
        int lnBest = 0;
        for (int j = 1; j < 2 * m + 1; ++j)
            if (lvScore[size_t(j)] > lvScore[size_t(lnBest)])
                lnBest = j;
        double lnShift = lnBest;
        if (lnBest > 0 && lnBest < 2 * m)
        {
            const double a = lvScore[size_t(lnBest - 1)], b = lvScore[size_t(lnBest)], c = lvScore[size_t(lnBest + 1)];
            const double d = a - 2 * b + c;
            if (d < 0)
                lnShift += std::clamp(0.5 * (a - c) / d, -0.5, 0.5);
        }
        return (lnShift - m) * cnStep;
    }

    // Gauss-Newton on the offset of one profile against the template, with its own level,
    // slope and gain: v(s) ~ o + b s + g T(s - shift).
    bool matchOne(tsNormal* apNormal, double anCentre, double anReach) const
    {
        tsNormal& r = *apNormal;
        double lnShift = r.shift;
        bool lbConverged = false;
        for (int lnIter = 0; lnIter < 6 && !lbConverged; ++lnIter)
        {
            cv::Matx44d N = cv::Matx44d::zeros();
            cv::Vec4d rhs(0, 0, 0, 0);
            int lnUsed = 0;
            const int j0 = std::max(0, int(std::ceil((anCentre + lnShift - anReach + mnHalf) / cnStep)));
            const int j1 = std::min(mnCount - 1, int(std::floor((anCentre + lnShift + anReach + mnHalf) / cnStep)));
            for (int j = j0; j <= j1; ++j)
            {
                const double s = -mnHalf + j * cnStep;
                double T = 0, dT = 0;
                if (!mcTemplate.at(s - lnShift, &T, &dT))
                    continue;
                const double x[4] = {1.0, s, T, -dT};
                const double y = r.v[size_t(j)];
                for (int a = 0; a < 4; ++a)
                {
                    for (int b = a; b < 4; ++b)
                        N(a, b) += x[a] * x[b];
                    rhs[a] += x[a] * y;
                }
                ++lnUsed;
            }
            if (lnUsed < 8)
                return false;
            for (int a = 1; a < 4; ++a)
                for (int b = 0; b < a; ++b)
                    N(a, b) = N(b, a);
            const double lnRidge = 1e-10 * (N(0, 0) + N(1, 1) + N(2, 2) + N(3, 3));
            for (int a = 0; a < 4; ++a)
                N(a, a) += lnRidge;
            const cv::Vec4d k = N.solve(rhs, cv::DECOMP_CHOLESKY);
            if (!(k[2] > 0))
                return false;
            const double lnDelta = std::clamp(k[3] / k[2], -1.0, 1.0);
            lnShift += lnDelta;
            if (std::abs(lnShift - r.shift) > mnU + 2)
                return false;
            lbConverged = std::abs(lnDelta) < 2e-3;
        }
        if (!lbConverged)
            return false;
        // The gain and its standard error from the fit at the final offset.
        cv::Matx33d M = cv::Matx33d::zeros();
        cv::Vec3d rhs(0, 0, 0);
        double lnYy = 0;
        int lnUsed = 0;
        for (int j = 0; j < mnCount; ++j)
        {
            const double s = -mnHalf + j * cnStep;
            double T = 0, dT = 0;
            if (std::abs(s - anCentre - lnShift) > anReach || !mcTemplate.at(s - lnShift, &T, &dT))
                continue;
            const double x[3] = {1.0, s, T};
            const double y = r.v[size_t(j)];
            for (int a = 0; a < 3; ++a)
            {
                for (int b = 0; b < 3; ++b)
                    M(a, b) += x[a] * x[b];
                rhs[a] += x[a] * y;
            }
            lnYy += y * y;
            ++lnUsed;
        }
        bool lbOk = false;
        const cv::Matx33d lcInv = M.inv(cv::DECOMP_CHOLESKY, &lbOk);
        if (!lbOk || lnUsed < 8)
            return false;
        const cv::Vec3d c = lcInv * rhs;
        const double lnRss = std::max(lnYy - c.dot(rhs), 0.0);
        const double lnVar = lnRss / double(lnUsed - 3);
        const double lnSe = std::sqrt(std::max(lnVar * lcInv(2, 2), 1e-30));
        r.gain = c[2];
        r.shift = lnShift;
        return c[2] > 0 && c[2] / lnSe >= cnMinSignificance;
    }

    // Tukey weights of residuals at a robust scale; returns the scale.
    static double weigh(const std::vector<double>& avRes, std::vector<double>* apWeights)
    {
        std::vector<double> lvAbs;
        for (double r : avRes)
            lvAbs.push_back(std::abs(r));
        const double lnScale = std::max(1.4826 * median(lvAbs), 0.05);
        apWeights->resize(avRes.size());
        for (size_t i = 0; i < avRes.size(); ++i)
        {
            const double u = avRes[i] / (cnTukey * lnScale);
            (*apWeights)[i] = std::abs(u) < 1 ? (1 - u * u) * (1 - u * u) : 0.0;
        }
        return lnScale;
    }

    const cv::Mat& mcGray;
    const tcSearchArea& mcArea;
    tsEllipse mcEllipse;
    double mnU;
    double mnMaxWidth;
    double mnHalf = 0;
    int mnCount = 0;
    // The outline's smallest radius of curvature.
    double mnCurvatureRadius = 0;
    std::vector<tsNormal> mvNormals;
    tsTemplate mcTemplate;
};

// The largest move of the outline between two ellipses, over points around it.
double largestMove(const tsEllipse& a, const tsEllipse& b)
{
    double lnMove = 0;
    for (int i = 0; i < 16; ++i)
    {
        const double t = 2 * cnPi * i / 16;
        const tsPoint p = a.at(t);
        lnMove = std::max(lnMove, std::abs(b.distance(p)));
    }
    return lnMove + std::hypot(a.cx - b.cx, a.cy - b.cy);
}
} // namespace

bool tcRimRefiner::refine(const cv::Mat& acGray, const tcSearchArea& acArea, const tsEllipse& acStart,
                          const tsLimits& acLimits, tsResult* apOut)
{
    if (acGray.empty() || acGray.type() != CV_8UC1 || !acStart.isValid() || acLimits.maxNormals < 12)
        return false;
    tsEllipse e = acStart;
    double u = std::max(acLimits.uncertainty, 1.0);
    const double lnMaxWidth = std::clamp(0.2 * std::min(e.a, e.b), 1.0, std::max(acLimits.maxWidth, 1.0));
    bool lbFound = false;
    tcRimProfile lcProfile = acLimits.seed;
    for (int lnPass = 0; lnPass < acLimits.maxPasses; ++lnPass)
    {
        tcPass p(acGray, acArea, e, u, lnMaxWidth, acLimits.maxNormals);
        p.readProfiles();
        // A start that may be several pixels off: the profiles lined up with each other first.
        if (lnPass == 0 && u > 3)
            p.align();
        if (!p.fitTemplate(lnPass == 0 && !acLimits.hasSeed, &lcProfile))
            return lbFound;
        p.match(lcProfile);
        tsEllipse lcNext;
        std::vector<tsPoint> lvInliers;
        double lnScore = 0, lnScale = 0;
        if (!p.fitEllipse(lcProfile.centre, &lcNext, &lvInliers, &lnScore, &lnScale))
            return lbFound;
        const double lnMove = largestMove(e, lcNext);
        e = lcNext;
        apOut->ellipse = e;
        apOut->points = lvInliers;
        apOut->score = lnScore;
        apOut->background = p.background();
        apOut->profile = lcProfile;
        apOut->spread = lnScale;
        lbFound = true;
        // Done when the ellipse moved by less than its own uncertainty; after a start known to
        // be close, when the first pass moved it by less than half a pixel (the profiles were
        // then read close enough to the rim for their offsets to be measured in full).
        const double lnPrecision = lnScale * std::sqrt(5.0 / double(std::max<size_t>(lvInliers.size(), 1)));
        if (lnPass > 0 && lnMove < std::max(0.02, 3 * lnPrecision))
            break;
        if (lnPass == 0 && acLimits.hasSeed && lnMove < 0.5)
            break;
        u = std::clamp(3 * lnScale + lnMove, 1.0, u);
    }
    // The profile's light in grey levels, centred on the outline.
    tcRimProfile& r = apOut->profile;
    const double lnLevel = apOut->background;
    r.offset = (r.offset + r.slope * r.centre) * lnLevel;
    r.slope *= lnLevel;
    r.rms *= lnLevel;
    r.centre = 0;
    return lbFound;
}
