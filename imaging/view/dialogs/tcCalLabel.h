#ifndef TCCALLABEL_H
#define TCCALLABEL_H

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QRect>

// Shows a camera image scaled into the label with a region of interest (image pixels) drawn
// over it.
class tcCalLabel : public QLabel
{
    Q_OBJECT
public:
    explicit tcCalLabel(QWidget* apParent = nullptr);

    // Keeps the image and shows it as the label's picture.
    void setImage(const QImage& acImage);
    QImage image() const { return mcImage; }
    void setRoi(const QRect& acRoi);
    QRect roi() const { return mcRoi; }
    void setColor(const QColor& acColor);
    QColor color() const { return mcColor; }

    // The region in label coordinates, each edge truncated; a null rectangle when there is
    // no region or no image.
    QRect roiInLabel() const;

protected:
    void paintEvent(QPaintEvent* apEvent) override;

private:
    QRect mcRoi;
    QColor mcColor = Qt::red;
    QImage mcImage;
};

#endif // TCCALLABEL_H
