#ifndef TCTESTANIMATIONDRIVER_H
#define TCTESTANIMATIONDRIVER_H

#include <QAnimationDriver>
#include <QBasicTimer>

// Drives the animations of the test thread in place of Qt's default driver, at the same
// 16 ms step, and says whether any animation is running. Widgets start short animations of
// their own (a line edit's clear button fades in when text is set). One still running when
// a test program ends would never stop and is reported by the leak checker; the test entry
// point waits until none runs before the application object goes.
class tcTestAnimationDriver : public QAnimationDriver
{
public:
    explicit tcTestAnimationDriver(QObject* apParent = nullptr);

protected:
    void start() override;
    void stop() override;
    void timerEvent(QTimerEvent* apEvent) override;

private:
    QBasicTimer mcTimer;
};

#endif // TCTESTANIMATIONDRIVER_H
