#include "tcKvtImageDecorator.h"

#include <QFontMetrics>
#include <QPainter>

#include "tcKvtController.h"

tcKvtImageDecorator::tcKvtImageDecorator(tcKvtController* apController, tcImageFrame* apFrame)
    : tcImageDecorator(apFrame), mpController(apController)
{
}

tcKvtImageDecorator::~tcKvtImageDecorator() = default;

QStringList tcKvtImageDecorator::texts() const
{
    if (!mpController)
        return QStringList();
    return QStringList() << mpController->currentStateName()
                         << QString("Out Of Round = %1").arg(mpController->outOfRound(), 0, 'f', 3);
}

void tcKvtImageDecorator::paint(QPainter* apPainter)
{
    if (!apPainter)
        return;
    const QStringList lvTexts = texts();
    apPainter->setPen(QColor(Qt::yellow));
    const int lnLine = apPainter->fontMetrics().height();
    int y = lnLine + 4;
    for (const QString& lcText : lvTexts)
    {
        apPainter->drawText(8, y, lcText);
        y += lnLine;
    }
}
