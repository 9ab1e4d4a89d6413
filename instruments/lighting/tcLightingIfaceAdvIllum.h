#ifndef TCLIGHTINGIFACEADVILLUM_H
#define TCLIGHTINGIFACEADVILLUM_H

#include <QByteArray>
#include <QString>
#include <QThread>

#include "tcLightingAdvIllumWorker.h"
#include "tcLightingIface.h"

// Lighting controller on a serial port (19200 Bd). The port and every exchange with the
// controller live on the interface's own thread ("lighting-serial", see
// tcLightingAdvIllumWorker): open, poll and brightness writes return at once and their results
// are applied here as they arrive, in the order they were asked for. A close drops the results
// of work asked for before it; that work ends after its current exchange.
class tcLightingIfaceAdvIllum : public tcLightingIface
{
    Q_OBJECT

public:
    static constexpr int cnBaudRate = 19200;
    static constexpr int cnReplyTimeoutMs = 500;
    static constexpr int cnReplyMaxBytes = tcLightingAdvIllumWorker::cnReplyMaxBytes;
    static constexpr char ccReplyTerminator = tcLightingAdvIllumWorker::ccReplyTerminator;

    explicit tcLightingIfaceAdvIllum(QObject* apParent = nullptr);
    ~tcLightingIfaceAdvIllum() override;

    QString controllerName() const override;
    void open() override;
    void close() override;
    QString infoText() const override;
    QString errorString() const override;
    void readBrightness() override;
    void writeBrightness(int anBrightness) override;
    bool exchangesPending() const override { return mnPending > 0; }

    QString portName() const { return mrPortName; }
    int openResult() const { return mnOpenResult; }
    QString output1Ids() const { return mrOutput1Ids; }
    QString output2Ids() const { return mrOutput2Ids; }
    QString modelText() const { return mrModelText; }

    // "S0" and the brightness (kept within 0..1000) as four digits: S00500.
    static QByteArray brightnessCommand(int anBrightness);
    // The text of an open result of the serial port.
    static QString openResultText(int anResult);
    // "ID2=x%1 ID1=x%2" from the codes of the two ID bytes at anIndex of arIds.
    static QString idPairText(const QByteArray& arIds, int anIndex);
    // Model name and firmware from the "IF" reply without its echo.
    static QString modelTextFromReply(const QByteArray& arReply);

    // The longest wait for one reply (default 500 ms; at least 1 ms).
    void setReplyTimeoutMs(int anTimeoutMs);
    int replyTimeoutMs() const { return mnReplyTimeoutMs; }

protected:
    void pollConnected() override;

private:
    template <typename J, typename D> void post(J ajJob, D adDone);
    void requestBrightness(bool abPoll);
    void applyOpen(const tcLightingAdvIllumWorker::tsOpen& arOpen);
    void applyBrightness(const tcLightingAdvIllumWorker::tsExchange& arRead, bool abPoll);
    void changeGeneration();

    QThread mcThread;
    tcLightingAdvIllumWorker* mpWorker = nullptr;
    quint64 mnGeneration = 0;
    int mnPending = 0;
    QString mrPortName;
    int mnOpenResult = 0;
    int mnReplyTimeoutMs = cnReplyTimeoutMs;
    int mnReportedOpenResult = 1;
    QString mrOutput1Ids;
    QString mrOutput2Ids;
    QString mrModelText;
};

#endif // TCLIGHTINGIFACEADVILLUM_H
