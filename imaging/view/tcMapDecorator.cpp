/*
 * Keeps the map's points with a done flag each and draws them as a chain of circles joined by
 * lines. setPoints() starts a new map, markDone() fills single circles, and paint() converts the
 * stage positions to widget pixels at each call, so a changed zoom needs no update of the stored
 * points.
 */
#include "tcMapDecorator.h"

#include <QAction>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "tcImageFrame.h"
#include "tcMapController.h"
#include "tcPlatformData.h"

tcMapDecorator::tcMapDecorator(tcMapController* apController, tcImageFrame* apFrame)
    : tcImageDecorator(apFrame), mpController(apController)
{
    mpAction = new QAction(tr("Show Mapping"), this);
    mpAction->setCheckable(true);
    mpAction->setChecked(false);
}

tcMapDecorator::~tcMapDecorator() = default;

void tcMapDecorator::setPoints(const QVector<QPointF>& avPoints)
{
    mvPoints.clear();
    mvPoints.reserve(avPoints.size());
    for (const QPointF& p : avPoints)
        mvPoints.append(tcPoint{p, false});
}

void tcMapDecorator::markDone(int anIndex)
{
    // The index is the position in the list last given to setPoints(); one outside it is ignored.
    if (anIndex < 0 || anIndex >= mvPoints.size())
        return;
    mvPoints[anIndex].done = true;
}

int tcMapDecorator::circleRadius() const
{
    // No spacing can be taken from fewer than two points, so a fixed radius is used.
    if (mvPoints.size() < 2)
        return 5;
    const double k = tcPlatformData::instance()->pixelsPerMm();
    // Only the x step between the first two points counts, cut to whole millimetres. With x at
    // 10.0 and 12.5 and 3.2 pixels per mm, t is 2, d is 6 and the radius 6; results outside 3 to 7
    // are clamped.
    const double t = std::trunc(mvPoints[1].position.x() - mvPoints[0].position.x());
    const double d = std::trunc(t * k);
    if (!std::isfinite(d))
        return 3;
    return int(std::max(3.0, std::min(d, 7.0)));
}

void tcMapDecorator::paint(QPainter* apPainter)
{
    if (!apPainter)
        return;
    const QColor lcColour(Qt::magenta);
    const QBrush lcFill(lcColour, Qt::SolidPattern);
    apPainter->setPen(lcColour);
    const int r = circleRadius();
    const double lnZoom = mpFrame ? mpFrame->zoomFactor() : 1.0;
    tcPlatformData* lpPlatform = tcPlatformData::instance();
    QPointF lcPrevious;
    for (int i = 0; i < mvPoints.size(); ++i)
    {
        const QPointF c = lpPlatform->mapToCamera(mvPoints[i].position) * lnZoom;
        apPainter->setBrush(mvPoints[i].done ? lcFill : QBrush(Qt::NoBrush));
        apPainter->drawEllipse(c, r, r);
        if (i > 0)
            apPainter->drawLine(lcPrevious, c);
        lcPrevious = c;
    }
}

void tcMapDecorator::loadSettings(tpSettings apSettings)
{
    if (apSettings && mpAction)
        mpAction->setChecked(apSettings->value("showMapInfo", false).toBool());
}

void tcMapDecorator::saveSettings(tpSettings apSettings)
{
    if (apSettings)
        apSettings->setValue("showMapInfo", mpAction ? mpAction->isChecked() : true);
}
