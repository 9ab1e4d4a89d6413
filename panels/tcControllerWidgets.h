#ifndef TCCONTROLLERWIDGETS_H
#define TCCONTROLLERWIDGETS_H

#include "tcControllerViews.h"

/// The controllers' widgets: the results widgets of the refractive-index and KVT controllers,
/// the overlays of the KVT and cuvette-map controllers on the image view, and the operator's
/// message boxes. install() makes them the engine's views; the program does it at start-up,
/// before it makes the engine.
class tcControllerWidgets : public tcControllerViews
{
public:
    QObject* createResultsWidget(tcMeasurementController* apController) override;
    QObject* createImageDecorator(tcMeasurementController* apController, tcImageFrame* apFrame) override;
    void addDecorator(tcImageFrame* apFrame, tcImageDecorator* apDecorator) override;
    QWidget* widget(QObject* apObject) override;
    tcImageDecorator* decorator(QObject* apObject) override;
    std::shared_ptr<tcOperatorPrompt> createOperatorPrompt() override;

    static void install();
};

#endif // TCCONTROLLERWIDGETS_H
