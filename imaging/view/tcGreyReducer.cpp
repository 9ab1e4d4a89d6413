#include "tcGreyReducer.h"

#include <QPainter>

void tcGreyReducer::draw(const QImage& acGrey, const QRectF& acTarget, const QRect& acSource, QImage* apOut)
{
    if (acTarget != mcTarget || acSource != mcSource || apOut->size() != mcOut)
        learn(acTarget, acSource, apOut->size());
    const int lnWidth = int(mvColumns.size());
    // The drawn columns, a span between the first and the last the painter touches.
    int lnFirst = 0, lnLast = lnWidth - 1;
    while (lnFirst < lnWidth && mvColumns[size_t(lnFirst)] < 0)
        ++lnFirst;
    while (lnLast >= lnFirst && mvColumns[size_t(lnLast)] < 0)
        --lnLast;
    const int* lpColumns = mvColumns.data();
    for (int y = 0; y < int(mvRows.size()); ++y)
    {
        const int lnRow = mvRows[size_t(y)];
        if (lnRow < 0)
            continue;
        const uchar* lpIn = acGrey.constScanLine(lnRow);
        QRgb* lpOut = reinterpret_cast<QRgb*>(apOut->scanLine(y));
        for (int x = lnFirst; x <= lnLast; ++x)
            lpOut[x] = 0xff000000u | (quint32(lpIn[lpColumns[x]]) * 0x010101u);
    }
}

void tcGreyReducer::learn(const QRectF& acTarget, const QRect& acSource, const QSize& acOut)
{
    mcTarget = acTarget;
    mcSource = acSource;
    mcOut = acOut;
    mvColumns = pickedIndices(acOut.width(), acTarget.x(), acTarget.width(), acSource.x(), acSource.width(), true);
    mvRows = pickedIndices(acOut.height(), acTarget.y(), acTarget.height(), acSource.y(), acSource.height(), false);
}

// The painter draws a grey strip, one pixel across, that numbers its columns (or rows) in two
// passes, the low and the high byte of the number; the picture's strip tells which source
// column (or row) each picture column (row) shows. The same format and scale as the frame,
// so the painter takes the same path and the same rounding.
std::vector<int> tcGreyReducer::pickedIndices(int anOut, double anTargetStart, double anTargetLength,
                                              int anSourceStart, int anSourceLength, bool abColumns)
{
    const int lnCount = anSourceStart + anSourceLength;
    std::vector<int> lvPicked(size_t(std::max(0, anOut)), -1);
    for (int lnByte = 0; lnByte < 2; ++lnByte)
    {
        QImage lcStrip(abColumns ? QSize(lnCount, 1) : QSize(1, lnCount), QImage::Format_Grayscale8);
        for (int i = 0; i < lnCount; ++i)
            *(abColumns ? lcStrip.scanLine(0) + i : lcStrip.scanLine(i)) = uchar(i >> (8 * lnByte));
        QImage lcDrawn(abColumns ? QSize(anOut, 1) : QSize(1, anOut), QImage::Format_ARGB32_Premultiplied);
        lcDrawn.fill(Qt::transparent);
        {
            QPainter lcPainter(&lcDrawn);
            if (abColumns)
                lcPainter.drawImage(QRectF(anTargetStart, 0, anTargetLength, 1), lcStrip,
                                    QRectF(anSourceStart, 0, anSourceLength, 1));
            else
                lcPainter.drawImage(QRectF(0, anTargetStart, 1, anTargetLength), lcStrip,
                                    QRectF(0, anSourceStart, 1, anSourceLength));
        }
        for (int k = 0; k < anOut; ++k)
        {
            const QRgb p = abColumns ? reinterpret_cast<const QRgb*>(lcDrawn.constScanLine(0))[k]
                                     : reinterpret_cast<const QRgb*>(lcDrawn.constScanLine(k))[0];
            if (qAlpha(p) == 0)
                lvPicked[size_t(k)] = -1;
            else if (lnByte == 0)
                lvPicked[size_t(k)] = qRed(p);
            else if (lvPicked[size_t(k)] >= 0)
                lvPicked[size_t(k)] |= qRed(p) << 8;
        }
    }
    // Only numbers the strip holds can come back; anything else is drawn as nothing rather
    // than read from beyond the image.
    for (int& i : lvPicked)
        if (i >= lnCount)
            i = -1;
    return lvPicked;
}
