#ifndef TCGREYREDUCER_H
#define TCGREYREDUCER_H

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSize>

#include <vector>

// Reduced pictures of 8-bit grey frames, the pixels the painter gives when it draws the frame
// scaled into a picture (no smoothing), made much faster: the painter's choice of source
// column for each picture column and of source row for each picture row is learnt once per
// geometry by letting it draw two strips that number the columns and the rows; each frame
// then only looks its pixels up. Pixels the painter would not touch are left as they are.
class tcGreyReducer
{
public:
    // Draws the part acSource of the grey image acGrey into acTarget of apOut (ARGB32
    // premultiplied), as QPainter::drawImage(acTarget, acGrey, acSource) does.
    void draw(const QImage& acGrey, const QRectF& acTarget, const QRect& acSource, QImage* apOut);

private:
    void learn(const QRectF& acTarget, const QRect& acSource, const QSize& acOut);
    static std::vector<int> pickedIndices(int anOut, double anTargetStart, double anTargetLength, int anSourceStart,
                                          int anSourceLength, bool abColumns);

    QRectF mcTarget;
    QRect mcSource;
    QSize mcOut;
    // Source column of every picture column and source row of every picture row; -1 where
    // the painter draws nothing.
    std::vector<int> mvColumns;
    std::vector<int> mvRows;
};

#endif // TCGREYREDUCER_H
