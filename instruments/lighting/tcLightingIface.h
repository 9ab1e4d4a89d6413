#ifndef TCLIGHTINGIFACE_H
#define TCLIGHTINGIFACE_H

#include <QString>
#include <functional>

#include "tcQuorDevice.h"

class QTimer;

// Common base of the lighting controllers: keeps the connection alive on a poll
// timer, reads the brightness once per poll period and watches for silence.
// Brightness is in tenths of a percent (0 dark .. 1000 full); -1 until the
// first reading arrives.
class tcLightingIface : public tcQuorDevice
{
    Q_OBJECT

public:
    // Milliseconds on a monotonic clock; replaceable so the silence check can be
    // driven by a test clock.
    typedef std::function<qint64()> tfClock;

    static constexpr int cnBrightnessMin = 0;
    static constexpr int cnBrightnessMax = 1000;
    static constexpr int cnBrightnessUnknown = -1;

    explicit tcLightingIface(QObject* apParent = nullptr);
    ~tcLightingIface() override;

    virtual QString controllerName() const = 0;
    virtual void open() = 0;
    virtual void close() = 0;
    virtual QString infoText() const = 0;
    virtual QString errorString() const = 0;
    virtual void readBrightness() = 0;
    virtual void writeBrightness(int anBrightness) = 0;

    QWidget* createControlsWidget(QWidget* apParent) override;
    tcSettingsWidget* createSettingsWidget(bool abEditable, QWidget* apParent) override;
    QString statusText() override;

    // Work still under way on the controller's own thread; the poll timer waits for it.
    virtual bool exchangesPending() const { return false; }

    void stepBrightness(bool abUp);
    QString brightnessStatus() const;
    bool isConnected() const { return mbConnected; }
    int brightness() const { return mnBrightness; }
    int brightnessStep() const { return mnBrightnessStep; }

    // The brightness one step up or down from anBrightness, kept within 0..1000.
    static int steppedBrightness(int anBrightness, int anStep, bool abUp);
    // A brightness kept within 0..1000.
    static int clampBrightness(int anBrightness);

    // Timing: the poll period while connected and the longest silence allowed
    // (also the retry interval after a close). Defaults 1000 ms and 5000 ms.
    void setIntervals(int anPollMs, int anSilenceLimitMs);
    int pollPeriodMs() const { return mnPollPeriodMs; }
    int silenceLimitMs() const { return mnSilenceLimitMs; }
    void setClock(tfClock acClock);

signals:
    void sig_lightingConnected();
    void sig_lightingCtrlBrightness_changed(int anBrightness);

public slots:
    void slot_lightingCtrlBrightness_set(int nBrightness);

private slots:
    void slot_timer_timeout();

protected:
    // One poll period while connected: the brightness reading, then the silence check.
    virtual void pollConnected();
    void checkSilence();
    qint64 now() const;
    void markMessage() { mnLastMessageMs = now(); }
    void startTimer(int anIntervalMs);
    void restartTimerAfterClose();

    int mnBrightness = cnBrightnessUnknown;
    int mnBrightnessStep = 1;
    bool mbConnected = false;

private:
    QTimer* mpTimer = nullptr;
    tfClock mcClock;
    qint64 mnLastMessageMs = 0;
    int mnSilenceLimitMs = 5000;
    int mnPollPeriodMs = 1000;
};

#endif // TCLIGHTINGIFACE_H
