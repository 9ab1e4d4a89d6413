/*
 * Draws an outline over a picture that fills the label. The region stays in image pixels and is
 * scaled at each paint, so it follows a resized label without being set again.
 */
#include "tcCalLabel.h"

#include <QPainter>
#include <QPixmap>

tcCalLabel::tcCalLabel(QWidget* apParent) : QLabel(apParent)
{
}

void tcCalLabel::setImage(const QImage& acImage)
{
    mcImage = acImage;
    setPixmap(QPixmap::fromImage(mcImage));
}

void tcCalLabel::setRoi(const QRect& acRoi)
{
    mcRoi = acRoi;
    update();
}

void tcCalLabel::setColor(const QColor& acColor)
{
    mcColor = acColor;
    update();
}

// Assumes the picture is stretched over the full label. With a 640-pixel image in a 320-pixel
// label, edges 100 and 299 become 50 and 149.
QRect tcCalLabel::roiInLabel() const
{
    if (mcRoi.isNull() || mcImage.width() <= 0 || mcImage.height() <= 0)
        return QRect();
    const double sx = double(width()) / mcImage.width();
    const double sy = double(height()) / mcImage.height();
    return QRect(QPoint(int(sx * mcRoi.left()), int(sy * mcRoi.top())),
                 QPoint(int(sx * mcRoi.right()), int(sy * mcRoi.bottom())));
}

void tcCalLabel::paintEvent(QPaintEvent* apEvent)
{
    QLabel::paintEvent(apEvent);
    const QRect lcRoi = roiInLabel();
    if (lcRoi.isNull())
        return;
    QPainter lcPainter(this);
    lcPainter.setPen(mcColor);
    // The outline's lines lie on the scaled edges themselves.
    lcPainter.drawRect(lcRoi.adjusted(0, 0, -1, -1));
}
