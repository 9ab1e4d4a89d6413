#ifndef TCKVTCONTROLLER_H
#define TCKVTCONTROLLER_H

#include <QColor>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QThreadPool>

#include "tcMeasurementController.h"
#include "tcRotatedRect.h"

class tcCircleFinder;
class tcKvtMeasurementStep;

/// KVT measurement: the lens outline found in the camera image leads the stage to the lens
/// centre; once the posterior sag settles, diameter, out-of-roundness, sag and base-curve
/// equivalent are reported.
class tcKvtController : public tcMeasurementController
{
    Q_OBJECT
public:
    enum teState
    {
        eIdle = 0,
        eMeasuringOOR = 1,
        eLocating = 2,
        eMeasuringOPD = 3,
        eComputing = 4,
        eComplete = 5,
        eResetting = 6
    };

    explicit tcKvtController(tcCalcEngine* apEngine);
    ~tcKvtController() override;

    tpMeasurementStep currentStep() override;
    void computeState() override;
    void atPosition(QPointF acPosition) override;
    tpMeasurement finalResult() override;
    tpMeasurement lastScanAt(bool abPosition1) override;
    int progressPercent() override;
    QString remainingTimeText() override;
    void setDuration(int anSeconds, int anPerBlock, int anBlocks) override;
    void processImage(QImage acImage) override;
    QString logFileName(tcCalcEngine* apEngine) override;
    tpMeasurement computeBlockResult(tpMeasurementStep apStep) override;
    tcImageDecorator* imageDecorator() override;
    void createImageDecorator(tcImageFrame* apFrame) override;
    QWidget* resultsWidget() override;
    void initMeasurement() override;

    static QString stateName(int anState);
    QString currentStateName() const { return stateName(meState); }
    double outOfRound() const { return mnOutOfRound; }
    void setPeaksRequired(int anPeaks) { mnPeaksRequired = anPeaks; }
    int peaksRequired() const { return mnPeaksRequired; }
    /// The stage position of the lens centre: the ellipse's centre as a raw camera pixel (a world
    /// ellipse goes back through the camera calibration first) mapped to the stage.
    void locateLensCenter(const tcRotatedRect& acEllipse);
    /// Whether the finder's ellipses are world millimetres (its images were calibrated) rather
    /// than camera pixels.
    bool ellipsesInWorld() const { return mbEllipsesInWorld; }
    void setEllipsesInWorld(bool abWorld) { mbEllipsesInWorld = abWorld; }
    void computeResult();
    tpMeasurement buildResult(tpMeasurementStep apStep, int anType, bool* apOk = nullptr);

    int state() const { return meState; }
    QPointF lensCenter() const { return mcLensCenter; }
    tcRotatedRect lensEllipse() const { return mcLensEllipse; }
    QList<tcRotatedRect> ellipses() const { return mvEllipses; }
    tcCircleFinder* finder() const { return mpFinder; }
    tpMeasurementStep step(int anKey) const { return mvSteps.value(anKey); }

    /// Diameter, sag and base-curve equivalent from the lens ellipse (pixels, or mm with a scale of 1), the camera scale
    /// and the mean X2; false when a value would not be finite.
    static bool lensGeometry(const tcRotatedRect& acEllipse, double anPixelsPerMm, double anX2, double anMediumIndex,
                             double* apD, double* apS, double* apB);

public slots:
    void slot_ellipesFound(QList<tcRotatedRect> alEllipses);

signals:
    void ellipsesFound(QList<tcRotatedRect> alEllipses);
    /// The report for the results widget (fixed-width lines; empty when a run begins).
    void sig_resultsText(QString acText);
    /// The state for the results widget, on red, green or yellow.
    void sig_resultsStatus(QString acText, QColor acColour);

private:
    void setStatus(const QString& acText, const QColor& acColour);
    void enterState(int anState);

    int meState;
    QMap<int, tpMeasurementStep> mvSteps;
    int mnDuration;
    int mnPeaksRequired;
    int mnScansPerBlock;
    double mnOutOfRound;
    QPointF mcLensCenter;
    tcRotatedRect mcLensEllipse;
    tcCircleFinder* mpFinder;
    QList<tcRotatedRect> mvEllipses;
    QPointer<QObject> mpDecorator;     ///< made by tcControllerViews
    QPointer<QObject> mpResultsWidget; ///< made by tcControllerViews
    QString mcNoLensText;
    QString mcLensFoundText;
    QString mcLensOkText;
    QThreadPool mcFinderPool;          ///< runs the circle searches, one at a time
    bool mbRunValid; ///< the run started with a usable medium index
    bool mbEllipsesInWorld = false;
};

#endif // TCKVTCONTROLLER_H
