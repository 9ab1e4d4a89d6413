/*
 * Keeps one gauge scan record together with the values derived from it, and turns both into peaks,
 * curves and log text. Peak positions are scaled to millimetres once, when the active peaks are
 * built from the record, and are converted to a display unit only on the way out. Log text has a
 * single source, writeFields, which writeToLog runs on an in-memory text and dump runs on a
 * caller's stream, so a field added there must be streamable to both. The scan record may be null,
 * and the code that reads it checks for that first.
 */
#include "tcMeasurement.h"

#include <QIODevice>
#include <QTextStream>

#include <algorithm>
#include <limits>

#include "tcRunLogText.h"

namespace
{
// The limit is applied while the count is still unsigned, so a huge num_peaks becomes
// CL_OTG_MAX_PEAKS rather than a negative int.
int peakCount(const CLOtgData& arData)
{
    return int(std::min<uint32_t>(arData.num_peaks, CL_OTG_MAX_PEAKS));
}

// Whether a peak at x with amplitude a passes the staircase of thresholds.
bool passesStaircase(const QVector<QPointF>& arStairs, double anX, double anA)
{
    if (arStairs.isEmpty())
        return true;
    // A single stair is a plain amplitude threshold; its x is ignored.
    if (arStairs.size() == 1)
        return anA >= arStairs[0].y();
    // Stairs must be in ascending x. With (0,50), (1,20), (3,10), a peak at x=0.5 needs 50 and one
    // at x=2 needs 20. At x=1 the first interval matches, so 50 applies. The y of the last stair
    // is not used, it only ends the range.
    for (int j = 1; j < arStairs.size(); ++j)
    {
        if (arStairs[j - 1].x() <= anX && anX <= arStairs[j].x())
            return anA >= arStairs[j - 1].y();
    }
    // Outside the range of the stairs a peak is dropped whatever its amplitude.
    return false;
}
} // namespace

double thicknessInUnit(double anMM, int anUnit)
{
    switch (anUnit)
    {
    case eUnitMicrometres:
        return anMM * 1000.0;
    case eUnitMils:
        // One mil is 25.4 micrometres, so 0.0254 mm gives 1.
        return anMM * 1000.0 / 25.4;
    default:
        return anMM;
    }
}

QString pointText(const QPointF& acPoint)
{
    return QString("(%1,%2)").arg(acPoint.x(), 0, 'f', 6).arg(acPoint.y(), 0, 'f', 6);
}

tcMeasurement::tcMeasurement(tpDataOtg apData, int anType)
    : meType(anType),
      meStatus(0),
      mnIndex(-1),
      mnBlockId(0),
      mnSequence(-1),
      mpData(apData),
      mnTimestampMs(QDateTime::currentMSecsSinceEpoch()),
      mnLensRI(0),
      mnSalineRI(0),
      mnLensCT(0),
      mnPSag(0),
      mnLensDiameter(0),
      mnLensOOR(0),
      mnLensBCE(0),
      mnLensEF(0)
{
}

tcMeasurement::tcMeasurement(int anType) : tcMeasurement(tpDataOtg(), anType)
{
}

// An index or sequence of -1 leaves the present value unchanged, so neither can be reset to -1
// here.
void tcMeasurement::setType(int anType, int anIndex, int anSequence)
{
    meType = anType;
    if (anIndex != -1)
        mnIndex = anIndex;
    if (anSequence != -1)
        mnSequence = anSequence;
}

void tcMeasurement::setActivePeaks(const QVector<QPointF>& arStaircase)
{
    // Cleared before the null check, so without a record the list ends up empty, even if setPeaks
    // had filled it.
    mvActivePeaks.clear();
    if (!mpData)
        return;
    const int n = peakCount(*mpData);
    mvActivePeaks.reserve(n);
    for (int i = 0; i < n; ++i)
    {
        // The stairs are compared with the scaled position, so their x must be in millimetres too.
        const double x = mpData->scaling * mpData->peak_pos[i];
        const double a = double(mpData->peak_amp[i]);
        if (passesStaircase(arStaircase, x, a))
            mvActivePeaks.append(QPointF(x, a));
    }
}

QVector<QPointF> tcMeasurement::activePeaks(int anUnit) const
{
    // Works on a copy; the stored peaks stay in millimetres.
    QVector<QPointF> lvPeaks = mvActivePeaks;
    for (QPointF& p : lvPeaks)
        p.setX(thicknessInUnit(p.x(), anUnit));
    return lvPeaks;
}

QVector<QPointF> tcMeasurement::waveform(int anUnit) const
{
    QVector<QPointF> lvPoints;
    if (!mpData)
        return lvPoints;
    const int n = int(std::min<uint32_t>(mpData->num_samples, CL_OTG_MAX_SAMPLES));
    lvPoints.reserve(n);
    // Sample i lies at i * scaling millimetres: with a scaling of 0.001, sample 500 is at 0.5 mm,
    // or 500 micrometres.
    for (int i = 0; i < n; ++i)
        lvPoints.append(QPointF(thicknessInUnit(i * mpData->scaling, anUnit), mpData->samples[i]));
    return lvPoints;
}

QString tcMeasurement::typeName(int anType)
{
    switch (anType)
    {
    case eMeasNone:
        return "None";
    case eMeasWait:
        return "WAIT";
    case eMeasWBlock:
        return "WBLOCK";
    case eMeasNormal:
        return "NORMAL";
    case eMeasMBlock:
        return "MBLOCK";
    case eMeasAve:
        return "AVE";
    case eMeasFinal:
        return "FINAL";
    default:
        return QString("Unkown type %1").arg(anType);
    }
}

void tcMeasurement::writeToLog(const QString& acStepName, QIODevice* apDevice) const
{
    if (!apDevice)
        return;
    // Formatted in memory and handed to the file in one piece: the file keeps it in its
    // buffer with the lines before it, the engine pushes them out after each block.
    tcRunLogText lcText;
    lcText << "[" << acStepName << " " << typeText() << " " << mnBlockId << " " << mnIndex << "]\n";
    writeFields(lcText);
    lcText << "\n";
    apDevice->write(lcText.bytes());
}

void tcMeasurement::dump(QTextStream& s) const
{
    // The stream belongs to the caller, so its number format is put back afterwards.
    const QTextStream::RealNumberNotation lnNotation = s.realNumberNotation();
    const int lnPrecision = s.realNumberPrecision();
    s.setRealNumberNotation(QTextStream::FixedNotation);
    s.setRealNumberPrecision(6);
    writeFields(s);
    s.setRealNumberNotation(lnNotation);
    s.setRealNumberPrecision(lnPrecision);
}

QString tcMeasurement::timestampText() const
{
    // Measurements come many a second: the text of the last second is kept per thread.
    struct tsStamp
    {
        // No millisecond value divided by 1000 reaches this minimum, so the first call in a thread
        // always formats.
        qint64 mnSecond = std::numeric_limits<qint64>::min();
        QString mcText;
    };
    thread_local tsStamp tlcStamp;
    // Rounds down for times before the epoch as well: -1 ms gives second -1, whereas plain
    // division would give 0 and share the text of 0 to 999 ms.
    const qint64 lnSecond = mnTimestampMs >= 0 ? mnTimestampMs / 1000 : -((999 - mnTimestampMs) / 1000);
    if (lnSecond != tlcStamp.mnSecond)
    {
        tlcStamp.mcText = timestamp().toString(Qt::TextDate);
        tlcStamp.mnSecond = lnSecond;
    }
    return tlcStamp.mcText;
}

// The fields as a stream in fixed notation with 6 decimals writes them; S is that stream
// or the run log's text.
template <typename S>
void tcMeasurement::writeFields(S& s) const
{
    auto lfPoint = [&s](double x, double y) { s << "(" << x << "," << y << ")"; };
    s << "meType=" << meType << " meStatus=" << meStatus << " mnIndex=" << mnIndex
      << " mnBlockId=" << mnBlockId << " mnSequence=" << mnSequence << "\n";
    // Values computed without a scan have no record; their otg lines are left out and the rest is
    // still written.
    if (mpData)
    {
        const CLOtgData& d = *mpData;
        s << "otg\\scan_index=" << d.scan_index << "\n";
        s << "otg\\channel=" << d.channel << "\n";
        s << "otg\\status=" << d.status << "\n";
        s << "otg\\inp_gain=" << d.inp_gain << "\n";
        s << "otg\\ref_gain=" << d.ref_gain << "\n";
        s << "otg\\scaling=" << d.scaling << "\n";
        s << "otg\\pressure=" << d.pressure << "\n";
        s << "otg\\temperature=" << d.temperature << "\n";
        s << "otg\\num_peaks=" << d.num_peaks << "\n";
        for (int i = 0; i < peakCount(d); ++i)
        {
            if (i > 0)
                s << ",";
            // Positions are logged here as recorded, without scaling, unlike mvActivePeaks below.
            lfPoint(d.peak_pos[i], double(d.peak_amp[i]));
        }
        s << "\n";
    }
    s << "mcPosition=";
    lfPoint(mcPosition.x(), mcPosition.y());
    s << "\n";
    s << "mnLensRI=" << mnLensRI << "\n";
    s << "mnSalineRI=" << mnSalineRI << "\n";
    s << "mnLensCT=" << mnLensCT << "\n";
    s << "mnPSag=" << mnPSag << "\n";
    s << "mnLensDiameter=" << mnLensDiameter << "\n";
    for (auto it = mvOpdValues.constBegin(); it != mvOpdValues.constEnd(); ++it)
        s << "opd\\" << it.key() << "=" << it.value() << "\n";
    s << "\n\n";
    s << "mvTempValues=";
    bool lbFirst = true;
    // Only the values are written, in ascending key order; the keys do not appear in the log.
    for (double lnValue : mvTempValues)
    {
        if (!lbFirst)
            s << ",";
        s << lnValue;
        lbFirst = false;
    }
    s << "\n";
    s << "mcTimestamp=" << timestampText() << "\n";
    s << "mvActivePeaks=";
    for (int i = 0; i < mvActivePeaks.size(); ++i)
    {
        if (i > 0)
            s << ",";
        lfPoint(mvActivePeaks[i].x(), mvActivePeaks[i].y());
    }
    s << "\n";
}

QTextStream& operator<<(QTextStream& arStream, const tcMeasurement& arM)
{
    arM.dump(arStream);
    return arStream;
}
