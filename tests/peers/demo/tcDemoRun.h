#ifndef TCDEMORUN_H
#define TCDEMORUN_H

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

#include "tcMeasurement.h"

class QWidget;
class tcMainWindow;

// Drives one refractive-index measurement through the main window as an operator does: a
// new work request from the work-request page, the lens typed in, Start pressed on the
// measurement panel, the cuvette confirmed, then, once the run has ended, the "Measurement
// Complete" box acknowledged and the work request closed with its reports. Every modal
// window on the way is answered (and its text kept); one the operator would not meet is
// rejected and counted as unexpected.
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
    // Runs the event loop until the run has ended (or the time is up); true when it completed.
    bool waitForEnd(int anTimeoutMs);
    // The next tick's "Measurement Complete" box, acknowledged.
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
    bool waitUntil(const std::function<bool()>& afDone, int anTimeoutMs);

    tcMainWindow* mpWindow;
    QTimer mcPoll;
    QString msWorkRequestName;
    bool mbReportAnswer = true;
    QStringList mvBoxes;
    QStringList mvUnexpected;
};

#endif // TCDEMORUN_H
