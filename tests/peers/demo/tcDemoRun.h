#ifndef TCDEMORUN_H
#define TCDEMORUN_H

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>


#include "tcMeasurement.h"

class QWidget;
class tcMainWindow;

// Drives refractive-index measurements through the main window as an operator does: a new
// work request from the work-request page, the lens typed in, Start pressed on the
// measurement panel (a recording chosen for playback plays from its beginning for every
// run), the cuvette confirmed, then, once the run has ended, the "Measurement Complete" box
// acknowledged and the work request closed with its reports. Every modal window on the way
// is answered (and its text kept); one the operator would not meet is rejected and counted
// as unexpected.
class tcDemoRun : public QObject
{
public:
    struct tsLens
    {
        QString msWorkRequest = QStringLiteral("DEMO");
        QString msLot = QStringLiteral("L1");
        QString msName = QStringLiteral("demo lens");
        QString msNumber = QStringLiteral("1");
    };

    explicit tcDemoRun(tcMainWindow* apWindow);
    ~tcDemoRun() override;

    // Opens the work request (named as in the lens data).
    bool openWorkRequest(const tsLens& arLens);
    // Types the lens and presses Start; true when the run started.
    bool start(const tsLens& arLens);
    // Chooses a recording on the playback controls as the operator does: Normal, then
    // Playback OTG and the file in its dialog.
    void chooseRecording(const QString& arFile);
    // Runs the event loop until the run has ended (or the time is up); true when it completed.
    bool waitForEnd(int anTimeoutMs);
    // The "Measurement Complete" box of the run last started, acknowledged.
    bool acknowledgeComplete(int anTimeoutMs);
    // Closes the work request; with reports (yes to the question) or without.
    void closeWorkRequest(bool abReports);
    // One whole run: work request, start, end, box, close with reports.
    bool runOnce(const tsLens& arLens, int anTimeoutMs);

    // The run's final result (null when none) and its state text at the end.
    tpMeasurement result() const;
    QString stateText() const;
    // Texts of the message boxes met, and the titles of other modal windows met.
    QStringList boxes() const { return mvBoxes; }
    QStringList unexpected() const { return mvUnexpected; }
    // Files of the work request and its working folder (summary, trend, waveform, reports).
    QStringList filesWritten(const QString& arWorkRequest) const;

private:
    void answer();

    tcMainWindow* mpWindow;
    QTimer mcPoll;
    QString msWorkRequestName;
    QString msRecording;
    bool mbReportAnswer = true;
    int mnCompleteBoxesAtStart = 0;
    QStringList mvBoxes;
    QStringList mvUnexpected;
};

#endif // TCDEMORUN_H
