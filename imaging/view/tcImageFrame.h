#ifndef TCIMAGEFRAME_H
#define TCIMAGEFRAME_H

#include <QFrame>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QVector>

#include "tcDebugSource.h"
#include "tcGreyReducer.h"
#include "tcRotatedRect.h"
#include "tcSettings.h"

class QAction;
class QLabel;
class QMenu;
class QRubberBand;
class QSlider;

class tcImageDecorator;

/// The camera image view: takes a frame only after the previous one was painted, zooms and
/// pans it, draws the overlays and the registered decorators, and turns mouse gestures into
/// regions of interest, stage moves and lens searches.
class tcImageFrame : public QFrame, public tcDebugSource
{
    Q_OBJECT
public:
    explicit tcImageFrame(QWidget* apParent = nullptr);
    ~tcImageFrame() override;

    // Frame intake: refused (false) while the previous frame has not been painted.
    bool setImage(QImage acImage, QString acLabel);
    // Lens searches: one started by the caller on an image, one over the whole current image.
    void findCircle(QImage acImage, QObject* apParent, QPoint acOffset, int anRadius, float anTolerance);
    void locateCenter();

    void loadSettings();
    void readCalibrationSettings(tpSettings apSettings);
    void setPixelPerMm(double anPixelPerMm);
    void setTargetDiameter(double anDiameter);
    void setXYPosition(QPointF acPos);
    void showPosition2Marker(bool abShow);
    void setROI(QRectF acRoi);
    void clearCircles();
    void setExpertMode(bool abExpert);
    void setHasHeightForWidth(bool abOn) { mbHeightForWidth = abOn; }
    void setLabel(QLabel* apLabel);
    void setCalibrationMenu(QMenu* apMenu);
    void setAxisDirections(double anHorizontal, double anVertical);
    void resetCalibration();

    void addDecorator(tcImageDecorator* apDecorator);
    void removeDecorator(tcImageDecorator* apDecorator);
    QList<tcImageDecorator*> decorators() const { return mvDecorators.toList(); }

    // Image rectangle (pixels) to widget coordinates, as the view currently places the image.
    QRect mapRectToWidget(QRect acRect) const;
    // Band (widget pixels) to image pixels, as a released band is converted.
    QRect mapRectToImage(QRect acBand) const;

    QImage image() const { return mcImage; }
    double zoomFactor() const { return mnZoomFactor; }
    QPointF homePosition() const { return mcHome; }
    QPoint selectedPixel() const { return mcMousePixel; }
    QPointF mouseWorldPosition() const { return mcMouseWorld; }
    QPointF imageOrigin() const { return mcImageOrigin; }
    QPointF panOffset() const { return mcPan; }
    QLabel* label() const;
    QPointF xyPosition() const { return mcTarget; }
    double pixelPerMm() const { return mnPixelPerMm; }
    double targetDiameter() const { return mnTargetDiameter; }
    int targetDiameterPixels() const { return mnTargetDiameterPx; }
    QPointF axisDirections() const { return mcAxisDirections; }
    qint64 frameCount() const { return mnFrameCount; }
    float frameRate() const { return mnFrameRate; }
    int edgeThreshold() const { return mnEdgeThreshold; }
    QList<tcRotatedRect> ellipses() const { return mvEllipses; }
    QPointF lensCenter() const { return mcLensCenter; }
    int lensRadius() const { return mnLensRadius; }
    QAction* edgeDetectAction() const { return mpEdgeAction; }
    QSlider* edgeSlider() const;
    QMenu* calibrationMenu() const;
    QString lastSavedFile() const { return mcLastSavedFile; }

    bool isInfoShown() const { return mbShowInfo; }
    bool areTicksShown() const { return mbShowTicks; }
    bool areCalMarksShown() const { return mbShowCalMarks; }
    bool isXYGridShown() const { return mbShowXYGrid; }
    bool isCamGridShown() const { return mbShowCamGrid; }
    bool isROIShown() const { return mbShowROI; }
    bool areAlignmentMarkersShown() const { return mbShowAlignment; }
    void showAlignmentMarkers(bool abOn) { mbShowAlignment = abOn; }

    // The context menu as the right click shows it (the caller owns the menu).
    QMenu* buildContextMenu();
    // Camera-grid spacing (widget pixels) for a zoom and a scale; 0 when below one pixel.
    static double cameraGridSpacing(double anZoom, double anPixelPerMm);
    // The zoom that fits an image into a widget; 0 when either has no area.
    static double fitZoom(QSize acWidget, QSize acImage);
    // A stored or computed zoom made usable (positive and finite).
    static double usableZoom(double anZoom);

    int heightForWidth(int anWidth) const override;
    bool hasHeightForWidth() const override;

public slots:
    void setZoomFactor(double anZoom);
    void onShowCalMarksAction(bool abOn);
    void setEllipses(QList<tcRotatedRect> alEllipses);

signals:
    void newImage(QImage acImage);
    void ready();
    void lensCenterFound(QPointF acCenter);
    void moveRequested(QPointF acPos);
    void debug(QString acMsg);
    void error(QString acMsg);
    void alert(QString acMsg);
    void info(QString acMsg);
    void roiSelected(QRect r);
    void doCameraCalibration();

protected:
    void mousePressEvent(QMouseEvent* apEvent) override;
    void mouseReleaseEvent(QMouseEvent* apEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* apEvent) override;
    void mouseMoveEvent(QMouseEvent* apEvent) override;
    void wheelEvent(QWheelEvent* apEvent) override;
    void keyPressEvent(QKeyEvent* apEvent) override;
    void keyReleaseEvent(QKeyEvent* apEvent) override;
    void paintEvent(QPaintEvent* apEvent) override;
    void contextMenuEvent(QContextMenuEvent* apEvent) override;

private slots:
    void onZoomAction(bool abOn);
    void onShowInfoAction(bool abOn);
    void onShowTicksAction(bool abOn);
    void onShowXYGridAction(bool abOn);
    void onShowCamGridAction(bool abOn);
    void onShowROIAction(bool abOn);
    void onSaveFrame();
    void on_centerFound(QPointF acCenter, int anRadius);

private:
    bool hasImage() const { return !mcImage.isNull() && mcImage.width() > 0; }
    double conversionZoom() const { return mnZoomFactor == 0.0 ? 1.0 : mnZoomFactor; }
    QSize scaledImageSize() const;
    void placeImage();
    void updateMouseWorld();
    void storeSwitch(const char* apKey, bool abOn);
    void watchPainted();
    void startAltClickSearch();
    void startLensSearch(const QImage& acImage, QObject* apParent, const QPoint& acOffset, int anRadius,
                         float anTolerance, const QPointF* apClick);
    void onEdgeDetectChosen();
    void openGridWindow();
    QPointF altClickTarget() const;

    // Painting, one step each.
    void paintImage(QPainter& arPainter);
    void makeScaledPart(const QRectF& acTarget, const QRect& acSource, const QRect& acPixels);
    // The source pixels in the painter's own format, in a buffer kept between paints.
    const QImage& paintablePart(const QRect& acSource);
    void paintOverlays(QPainter& arPainter);
    void paintROI(QPainter& arPainter);
    void paintXYGrid(QPainter& arPainter);
    void paintCameraGrid(QPainter& arPainter, QPointF acTarget);
    void paintTarget(QPainter& arPainter, QPointF acTarget);
    void paintEllipses(QPainter& arPainter);
    void paintTicks(QPainter& arPainter, QPointF acTarget);
    void paintCalibrationPoints(QPainter& arPainter);
    void paintAlignmentMarkers(QPainter& arPainter);
    void paintInfo(QPainter& arPainter);
    void paintDecorators(QPainter& arPainter);
    void updateFrameRate();

    QImage mcImage;
    QImage mcPaintBuffer;
    // The zoomed visible part of the frame as last painted, and what it was made from.
    QImage mcScaledPart;
    qint64 mnScaledPartKey = 0;
    QRect mcScaledPartSource;
    QRectF mcScaledPartTarget;
    tcGreyReducer mcGreyReducer;
    qint64 mnFrameCount = 0;
    bool mbPainted = true;
    qint64 mnLastPaintMs = 0;
    float mnFrameRate = 0.0f;
    double mnZoomFactor = 0.1;
    QPointF mcPan;
    QPointF mcImageOrigin;
    QSize mcScaledSize;
    QPoint mcMousePos;
    QPoint mcMousePixel;
    QPointF mcMouseImagePoint;
    QPointF mcMouseWorld;
    QPoint mcBandOrigin;
    QPoint mcPanAnchor;
    double mnPixelPerMm = 1.0;
    double mnTargetDiameter = 12.0;
    int mnTargetDiameterPx = 0;
    QPointF mcTarget;
    QPointF mcPosition2;
    bool mbShowPosition2 = false;
    QPointF mcHome{12.0, 12.0};
    QRectF mcRoi;
    QPointF mcLensCenter;
    int mnLensRadius = 0;
    QList<tcRotatedRect> mvEllipses;
    bool mbShowInfo = false;
    bool mbShowCalMarks = false;
    bool mbShowTicks = false;
    bool mbShowXYGrid = false;
    bool mbShowCamGrid = false;
    bool mbShowROI = false;
    bool mbShowAlignment = false;
    double mnTickLength = 3.0;
    bool mbExpert = false;
    bool mbHeightForWidth = true;
    int mnEdgeThreshold = 50;
    QAction* mpEdgeAction = nullptr;
    QPointer<QSlider> mpEdgeSlider;
    QPointer<QMenu> mpCalibrationMenu;
    QPointer<QLabel> mpLabel;
    QRubberBand* mpRubberBand = nullptr;
    QVector<tcImageDecorator*> mvDecorators;
    QString mcLastSavedFile;
    QPointF mcAxisDirections{1.0, 1.0};
};

#endif // TCIMAGEFRAME_H
