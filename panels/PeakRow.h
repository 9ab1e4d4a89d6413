#ifndef PEAKROW_H
#define PEAKROW_H

/// One peak of a scan as the data page lists it.
struct PeakRow
{
    float position = 0.0f;  ///< optical path position, millimetres
    float amplitude = 0.0f; ///< counts
    float opd = 0.0f;       ///< distance to the previous peak of the scan, millimetres (0 for the first)
};

#endif // PEAKROW_H
