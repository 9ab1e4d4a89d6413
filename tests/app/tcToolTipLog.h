#ifndef TCTOOLTIPLOG_H
#define TCTOOLTIPLOG_H

#include <QHash>
#include <QObject>
#include <QStringList>

// Every tooltip a widget of the test's thread is given while the log exists, in order. A
// light's tooltip is replaced by the device's next report, which may come before the test
// looks: a test asks whether the light was given a text, not whether it still shows it.
class tcToolTipLog : public QObject
{
public:
    tcToolTipLog();
    ~tcToolTipLog() override;

    QStringList of(const QObject* apWidget) const { return mvTips.value(apWidget); }

protected:
    bool eventFilter(QObject* apWatched, QEvent* apEvent) override;

private:
    QHash<const QObject*, QStringList> mvTips;
};

#endif // TCTOOLTIPLOG_H
