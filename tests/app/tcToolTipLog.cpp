/*
 * Collects widgets' tool tip texts in order of change, through an event filter on the application
 * object, which must exist first.
 */
#include "tcToolTipLog.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

tcToolTipLog::tcToolTipLog()
{
    QCoreApplication::instance()->installEventFilter(this);
}

tcToolTipLog::~tcToolTipLog()
{
    QCoreApplication::instance()->removeEventFilter(this);
}

bool tcToolTipLog::eventFilter(QObject* apWatched, QEvent* apEvent)
{
    // The event follows the change, so toolTip() is already new.
    if (apEvent->type() == QEvent::ToolTipChange && apWatched->isWidgetType())
        mvTips[apWatched] << static_cast<QWidget*>(apWatched)->toolTip();
    return false;   // the widget gets the event as usual
}
