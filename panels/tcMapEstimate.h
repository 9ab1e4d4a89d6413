#ifndef TCMAPESTIMATE_H
#define TCMAPESTIMATE_H

#include <QPair>
#include <QPointF>
#include <QString>

/// What a cuvette map will take: grid, scans, run time and memory, as the map page shows it.
/// Counts are 64-bit and saturate, so an absurd grid shows as an excessive one.
class tcMapEstimate
{
public:
    static tcMapEstimate compute(const QPointF& arStart, const QPointF& arStop, const QPointF& arStep,
                                 const QPair<int, int>& arAir, const QPair<int, int>& arWater,
                                 const QPair<int, int>& arMap, quint64 anMemoryBytes);
    /// Total physical memory of this machine in bytes (0 when the query fails).
    static quint64 systemMemory();

    qint64 mnNx = 0;
    qint64 mnNy = 0;
    qint64 mnPoints = 0;
    qint64 mnScans = 0;
    bool mbExcessive = false;
    QString msRemaining; ///< "Total Time: ..."
    QString msInfo;      ///< rich text of the set-up information
    QString msColor;     ///< "black", "#FFD700" or "red"

    QString styleSheet() const;

private:
    void addGridText(const QPointF& arStart, const QPointF& arStop, const QPointF& arStep);
    void addMemoryText(quint64 anMemoryBytes);
};

#endif // TCMAPESTIMATE_H
