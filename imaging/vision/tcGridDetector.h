#ifndef TCGRIDDETECTOR_H
#define TCGRIDDETECTOR_H

#include <QImage>
#include <QPointF>
#include <QString>
#include <QVector>

#include "tcGridSpec.h"

// Finds the points of a calibration grid in a grey image, in a fixed order: row by row,
// point 0 the one nearest the image's top-left corner, columns running along +x and rows
// along +y. Circle grids of any size are found by clustering the dots.
class tcGridDetector
{
public:
    static bool find(const QImage& acGray, const tcGridSpec& acGrid, QVector<QPointF>* apPoints,
                     QString* apMessage);
    // Reorders a found rows x cols grid into the fixed order (exposed for tests).
    static void normaliseOrder(QVector<QPointF>* apPoints, int anRows, int anCols);
};

#endif // TCGRIDDETECTOR_H
