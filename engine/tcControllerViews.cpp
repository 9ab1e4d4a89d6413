/*
 * Keeps one process-wide set of views and forwards the engine's widget and prompt requests to it.
 * The pointer is looked up again on each request, so a newly installed set serves the very next
 * one.
 */
#include "tcControllerViews.h"

#include "tcOperatorPrompt.h"

namespace
{
    std::shared_ptr<tcControllerViews>& installed()
    {
        // A function-local static is built on first use, so even an install made during another
        // unit's static initialisation finds it ready.
        static std::shared_ptr<tcControllerViews> spViews;
        return spViews;
    }
}

tcControllerViews::~tcControllerViews() = default;

void tcControllerViews::install(std::shared_ptr<tcControllerViews> apViews)
{
    installed() = std::move(apViews);
}

tcControllerViews* tcControllerViews::instance()
{
    return installed().get();
}

QObject* tcControllerViews::makeResultsWidget(tcMeasurementController* apController)
{
    return instance() ? instance()->createResultsWidget(apController) : nullptr;
}

QObject* tcControllerViews::makeImageDecorator(tcMeasurementController* apController, tcImageFrame* apFrame)
{
    return instance() ? instance()->createImageDecorator(apController, apFrame) : nullptr;
}

QWidget* tcControllerViews::widgetOf(QObject* apObject)
{
    return instance() && apObject ? instance()->widget(apObject) : nullptr;
}

tcImageDecorator* tcControllerViews::decoratorOf(QObject* apObject)
{
    return instance() && apObject ? instance()->decorator(apObject) : nullptr;
}

std::shared_ptr<tcOperatorPrompt> tcControllerViews::makeOperatorPrompt()
{
    std::shared_ptr<tcOperatorPrompt> lpPrompt = instance() ? instance()->createOperatorPrompt() : nullptr;
    // Installed views may also return null here; the default prompt covers both cases, so callers
    // never receive an empty pointer.
    return lpPrompt ? lpPrompt : std::make_shared<tcOperatorPrompt>();
}
