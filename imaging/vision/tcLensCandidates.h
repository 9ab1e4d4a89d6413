#ifndef TCLENSCANDIDATES_H
#define TCLENSCANDIDATES_H

// Inside the vision layer: where lenses of a given size may be, found roughly on reduced
// copies of the image. Edges of a copy reduced until the smallest lens is some tens of pixels
// across, freed from the slow changes of the light, vote for the points that lie at a lens
// radius along their gradient (either way, so dark and bright rims and filled shapes vote
// alike); where votes pile up, grey profiles along rays from that point, on a copy twice as
// large, give edge points through which an ellipse of the right size is fitted robustly.
// Edge thresholds follow the noise measured on the image itself.
#include <vector>

#include <opencv2/core.hpp>

#include "tcRimProfile.h"
#include "tcSearchArea.h"
#include "tnConicFit.h"

class tcLensCandidates
{
public:
    struct tsCandidate
    {
        tnConicFit::tsEllipse ellipse; // full-image pixels
        // How far (full-image pixels) the outline may be from the ellipse along its normals.
        double uncertainty = 0;
        // Share of the rays that found the ellipse.
        double support = 0;
        // The rim's profile seen on the reduced copy, in full-image pixels, when there is one.
        bool hasProfile = false;
        tcRimProfile profile;
    };

    // Candidates whose mean full axis may lie in [anMinAxis, anMaxAxis] full-image pixels,
    // best supported first.
    static std::vector<tsCandidate> find(const cv::Mat& acGray, const tcSearchArea& acArea, double anMinAxis,
                                         double anMaxAxis);
};

#endif // TCLENSCANDIDATES_H
