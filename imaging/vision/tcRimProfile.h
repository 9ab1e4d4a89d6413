#ifndef TCRIMPROFILE_H
#define TCRIMPROFILE_H

// Inside the vision layer: the grey profile across a lens outline, as a model. Along the
// outward normal, at offset s from a reference point, the profile is the light times what
// passes:
//
//     v(s) = (offset + slope s) * (1 + step * Phi((s - centre) / blur)
//                                    + band * [Phi((s - centre + width/2) / blur) - Phi((s - centre - width/2) / blur)])
//
// a band (the rim) of the given width centred on the outline, a step between inside and
// outside at the outline itself (step and band as shares of the light), under light that
// changes evenly across the profile, all blurred by a Gaussian. A thin rim has a band and
// next to no step; a filled shape only a step. The outline is the band's centre line, which
// is also where the step lies.
//
// A band narrower than the blur looks like the slope of a step, so a step and a thin band
// together hardly tell where their common centre is: the simpler shape (a step alone, or a
// band alone) is taken unless both together explain the profile clearly better.
#include <vector>

class tcRimProfile
{
public:
    enum teKind
    {
        eStep,
        eBand,
        eBandAndStep
    };

    teKind kind = eBand;
    double centre = 0;
    double width = 0;
    double blur = 1;
    double step = 0;
    double band = 0;
    double offset = 0;
    double slope = 0;
    // Root mean square of what the model leaves of the profile.
    double rms = 0;

    // Fits the model to samples v[i] at offsets s0 + i * ds. The outline is looked for where
    // the whole band lies inside the samples; widths up to anMaxWidth. False when the samples
    // are too few or show no outline.
    static bool fit(const std::vector<double>& avValues, double anS0, double anDs, double anMaxWidth,
                    tcRimProfile* apOut);
    // The same fit, of the same kind, from a profile found before (its centre, width and blur
    // as the start).
    static bool refit(const std::vector<double>& avValues, double anS0, double anDs, double anMaxWidth,
                      tcRimProfile* apInOut);

    // The model's value at s.
    double value(double s) const;
    // The larger of the band's and the step's contrast, in the units of the light.
    double contrast() const;
};

#endif // TCRIMPROFILE_H
