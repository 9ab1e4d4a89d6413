/*
 * Builds two columns of red text and draws them over the camera image. Nothing is cached: paint()
 * asks leftTexts() and rightTexts() for their lines at each call, and these read the platform data
 * and the controller afresh. The controller may be gone by then, so the text builders supply
 * fallbacks instead of dropping a line.
 */
#include "tcKvtImageDecorator.h"

#include <QFontMetrics>
#include <QPainter>

#include "tcImageFrame.h"
#include "tcKvtController.h"
#include "tcPlatformData.h"

namespace
{
// The wet cell's temperature controller reports as channel 8 of the controllers' temperatures.
const int gnWetCellChannel = 8;
// No channel is assigned to the air temperature.
const int gnNoChannel = -1;
} // namespace

tcKvtImageDecorator::tcKvtImageDecorator(tcKvtController* apController, tcImageFrame* apFrame)
    : tcImageDecorator(apFrame), mpController(apController)
{
}

tcKvtImageDecorator::~tcKvtImageDecorator() = default;

QString tcKvtImageDecorator::temperatureText(int anChannel)
{
    // Only a temperature controller's reading: a thermocouple that happens to use the same
    // channel number is another sensor.
    double lnDegrees = 0.0;
    if (anChannel < 0 || !tcPlatformData::instance()->controllerTemperature(anChannel, &lnDegrees))
        return QStringLiteral("--");
    return QString("%1 C").arg(lnDegrees, 0, 'f', 2);
}

QStringList tcKvtImageDecorator::leftTexts() const
{
    return QStringList() << tr("Wetcell Temp = %1").arg(temperatureText(gnWetCellChannel))
                         << tr("Air Temp = %1").arg(temperatureText(gnNoChannel))
                         << (mpController ? mpController->currentStateName() : QString());
}

QStringList tcKvtImageDecorator::rightTexts() const
{
    // Without a controller the ratio shows as 1.000, so the column keeps its two lines.
    const double lnOutOfRound = mpController ? mpController->outOfRound() : 1.0;
    return QStringList() << tr("OSM = %1").arg(0.002, 0, 'f', 3)
                         << tr("Out Of Round = %1").arg(lnOutOfRound, 0, 'f', 3);
}

void tcKvtImageDecorator::paint(QPainter* apPainter)
{
    if (!apPainter || !mpFrame)
        return;
    apPainter->setPen(QColor(Qt::red));
    QFont lcFont("Ariel 10");
    lcFont.setWeight(75);
    apPainter->setFont(lcFont);
    const QFontMetrics lcMetrics = apPainter->fontMetrics();
    // Line pitch is one and a half times the height of an X, in whole pixels: a height of 10 gives
    // 15, so the left baselines lie at 25, 40 and 55.
    const int h = (lcMetrics.boundingRect("X").height() * 15) / 10;

    const QStringList lvLeft = leftTexts();
    for (int i = 0; i < lvLeft.size(); ++i)
        apPainter->drawText(10, (i + 1) * h + 10, lvLeft[i]);

    const int lnRight = mpFrame->width() - 10;
    const QStringList lvRight = rightTexts();
    for (int i = 0; i < lvRight.size(); ++i)
    {
        QRect lcBox = lcMetrics.boundingRect(lvRight[i]);
        // Moving the measured box keeps its size, so lines of different length all end at the same
        // right margin.
        lcBox.moveTopRight(QPoint(lnRight, i * h + 10));
        apPainter->drawText(lcBox, Qt::AlignRight, lvRight[i]);
    }
}
