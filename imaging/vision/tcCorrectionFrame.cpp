/*
 * Converts between the pixels of a corrected image and world millimetres, and stores the frame in
 * the image's own text. Only centre x, centre y and scale are written; the size comes from the
 * image when the text is read back.
 */
#include "tcCorrectionFrame.h"

#include <QStringList>

#include <cmath>

const char* const tcCorrectionFrame::cpTextKey = "quorCorrectionFrame";

bool tcCorrectionFrame::isValid() const
{
    return pixelsPerMm > 0 && std::isfinite(pixelsPerMm) && std::isfinite(worldCentre.x())
           && std::isfinite(worldCentre.y()) && size.width() > 0 && size.height() > 0;
}

QPointF tcCorrectionFrame::pixelToWorld(const QPointF& acPixel) const
{
    // Sizes are doubles, so halves survive: an image 5 pixels wide has its centre at 2.5. The
    // frame must be valid, as pixelsPerMm divides.
    return worldCentre + (acPixel - QPointF(size.width() / 2, size.height() / 2)) / pixelsPerMm;
}

QPointF tcCorrectionFrame::worldToPixel(const QPointF& acWorld) const
{
    return (acWorld - worldCentre) * pixelsPerMm + QPointF(size.width() / 2, size.height() / 2);
}

tcCorrectionFrame tcCorrectionFrame::of(const QImage& acImage)
{
    tcCorrectionFrame f;
    const QStringList lvParts = acImage.text(QLatin1String(cpTextKey)).split(' ', Qt::SkipEmptyParts);
    if (lvParts.size() != 3)
        return f;
    // Text that is no number reads as 0, so a bad scale fails isValid() below.
    f.worldCentre = QPointF(lvParts[0].toDouble(), lvParts[1].toDouble());
    f.pixelsPerMm = lvParts[2].toDouble();
    f.size = acImage.size();
    if (!f.isValid())
        return tcCorrectionFrame();
    return f;
}

void tcCorrectionFrame::attachTo(QImage* apImage) const
{
    if (!apImage)
        return;
    // 17 significant digits bring each double back exactly.
    apImage->setText(QLatin1String(cpTextKey), QStringLiteral("%1 %2 %3")
                                                   .arg(worldCentre.x(), 0, 'g', 17)
                                                   .arg(worldCentre.y(), 0, 'g', 17)
                                                   .arg(pixelsPerMm, 0, 'g', 17));
}
