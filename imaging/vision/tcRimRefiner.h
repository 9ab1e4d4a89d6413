#ifndef TCRIMREFINER_H
#define TCRIMREFINER_H

// Inside the vision layer: an outline found roughly, made exact on the full image. Grey
// profiles are read along a few hundred normals of the current ellipse; their common shape
// (the rim's profile, tcRimProfile) is fitted to find the rim's centre line; each normal's
// profile is matched to that shape for its own offset; a robust fit of an ellipse to the
// points so found gives the next ellipse. Points that an edge crossing the rim, a bubble or
// a highlight pulls away are left out of the fit. Repeated until the ellipse stays put.
#include <vector>

#include <opencv2/core.hpp>

#include "tcRimProfile.h"
#include "tcSearchArea.h"
#include "tnConicFit.h"

class tcRimRefiner
{
public:
    struct tsResult
    {
        tnConicFit::tsEllipse ellipse;
        // Points of the rim's centre line that carried the last fit.
        std::vector<tnConicFit::tsPoint> points;
        // Share (percent) of the outline's normals that support it.
        double score = 0;
        // The rim's profile across the outline (its light in grey levels), with its centre at 0.
        tcRimProfile profile;
        double background = 0;
        // Robust spread (pixels) of the rim points about the ellipse.
        double spread = 0;
    };

    struct tsLimits
    {
        // How far (pixels, along the normals) the start ellipse may be from the outline.
        double uncertainty = 4;
        // The widest rim looked for, pixels.
        double maxWidth = 12;
        // The most normals read (fewer on small outlines: one every 3 pixels of it).
        int maxNormals = 256;
        int maxPasses = 3;
        // The rim's profile as found before (on a reduced copy), to start from; its centre is
        // not used.
        bool hasSeed = false;
        tcRimProfile seed;
    };

    // acGray: the image (8 bits, one channel).
    static bool refine(const cv::Mat& acGray, const tcSearchArea& acArea, const tnConicFit::tsEllipse& acStart,
                       const tsLimits& acLimits, tsResult* apOut);
};

#endif // TCRIMREFINER_H
