/*
 * Gives overlays a guarded link to their view, and settings hooks that do nothing unless
 * overridden.
 */
#include "tcImageDecorator.h"

#include "tcImageFrame.h"

tcImageDecorator::tcImageDecorator(tcImageFrame* apFrame) : QObject(nullptr), mpFrame(apFrame), mpAction(nullptr)
{
}

tcImageDecorator::~tcImageDecorator()
{
    // Null when the view was destroyed first.
    if (mpFrame)
        mpFrame->removeDecorator(this);
}

tcImageFrame* tcImageDecorator::frame() const
{
    return mpFrame.data();
}

void tcImageDecorator::loadSettings(tpSettings)
{
}

void tcImageDecorator::saveSettings(tpSettings)
{
}
