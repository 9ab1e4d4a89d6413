/*
 * Holds the state of one grid window behind read-only accessors, while the form controls are
 * public members that outside code can reach. The window refers to a view it does not own, and the
 * calibration request leaves it as a signal.
 */
#ifndef TCGRIDPROPS_H
#define TCGRIDPROPS_H

#include <QColor>
#include <QPointer>
#include <QRect>
#include <QWidget>

class QGroupBox;
class QPushButton;
class QSpinBox;
class tcCalGridDecorator;
class tcImageFrame;

/// Window of the calibration grid drawn over the live image: its region (image pixels), the
/// number of lines each way and their colour; "Do Calibration" asks for the camera calibration.
class tcGridProps : public QWidget
{
    Q_OBJECT
public:
    tcGridProps(tcImageFrame* apFrame, QWidget* apParent = nullptr);
    ~tcGridProps() override;

    QRect roi() const { return mcRoi; }
    int verticalLines() const { return mnVerticalLines; }
    int horizontalLines() const { return mnHorizontalLines; }
    bool isGridShown() const { return mbShowGrid; }
    QColor gridColor() const { return mcGridColor; }
    tcImageFrame* frame() const { return mpFrame; }
    tcCalGridDecorator* decorator() const { return mpDecorator; }

    // The controls start as null, so they may be used only after the form has been built.
    QGroupBox* groupBox = nullptr;
    QSpinBox* spinBoxLeft = nullptr;
    QSpinBox* spinBoxTop = nullptr;
    QSpinBox* spinBoxRight = nullptr;
    QSpinBox* spinBoxBottom = nullptr;
    QSpinBox* spinBoxNumX = nullptr;
    QSpinBox* spinBoxNumY = nullptr;
    QPushButton* pushButtonColor = nullptr;
    QPushButton* pushButtonDoCal = nullptr;

signals:
    void doCameraCalibration();

public slots:
    void changeColor();

protected:
    void showEvent(QShowEvent* apEvent) override;

private:
    void buildForm();
    void connectControls();
    void repaintView();

    // The guarded pointer turns null when the view is destroyed. The window can be opened without
    // a parent and so outlive its view, which means frame() may return null.
    QPointer<tcImageFrame> mpFrame;
    QRect mcRoi;
    int mnVerticalLines = 10;
    int mnHorizontalLines = 10;
    bool mbShowGrid = false;
    QColor mcGridColor = Qt::green;
    tcCalGridDecorator* mpDecorator = nullptr;
};

#endif // TCGRIDPROPS_H
