/*
 * Holds one report callback for the whole program and hands texts to it.
 */
#include "tcTextReport.h"

#include <QDebug>

namespace
{
    tcTextReport::tfViewer& viewer()
    {
        // Built on first use, so setViewer also works during static initialisation.
        static tcTextReport::tfViewer sfViewer;
        return sfViewer;
    }
}

void tcTextReport::setViewer(tfViewer afViewer)
{
    viewer() = std::move(afViewer);
}

bool tcTextReport::show(QWidget* apParent, const QString& arTitle, const QString& arText)
{
    if (!viewer())
    {
        qWarning() << "tcTextReport::show: no report viewer installed for" << arTitle;
        return false;
    }
    viewer()(apParent, arTitle, arText);
    return true;
}
