#ifndef TCCONTROLLERVIEWS_H
#define TCCONTROLLERVIEWS_H

#include <memory>

class QObject;
class QWidget;
class tcImageDecorator;
class tcImageFrame;
class tcMeasurementController;
class tcOperatorPrompt;

// The widgets that the controllers hand out (their results widgets and their overlays on the
// image view) belong to the widget layer. That layer installs one tcControllerViews at
// start-up, before the engine is made; a controller makes its widgets through it and feeds
// them through its own signals, which the views connect. With none installed, the controllers
// make no widgets.
class tcControllerViews
{
public:
    virtual ~tcControllerViews();

    // The controller's results widget, made without parent and connected to the controller;
    // null when the controller has none.
    virtual QObject* createResultsWidget(tcMeasurementController* apController) = 0;
    // The controller's overlay on the image view, connected to both; null when it has none.
    virtual QObject* createImageDecorator(tcMeasurementController* apController, tcImageFrame* apFrame) = 0;
    // Registers an overlay with its image view (tcImageFrame::addDecorator).
    virtual void addDecorator(tcImageFrame* apFrame, tcImageDecorator* apDecorator) = 0;
    // The widget, or the overlay, behind an object made above; null for any other object.
    virtual QWidget* widget(QObject* apObject) = 0;
    virtual tcImageDecorator* decorator(QObject* apObject) = 0;

    // The engine's questions to the operator.
    virtual std::shared_ptr<tcOperatorPrompt> createOperatorPrompt() = 0;

    // Installs the views (an empty pointer removes them).
    static void install(std::shared_ptr<tcControllerViews> apViews);
    // The installed views, or null.
    static tcControllerViews* instance();

    // Shorthands on the installed views that give null when none are installed.
    static QObject* makeResultsWidget(tcMeasurementController* apController);
    static QObject* makeImageDecorator(tcMeasurementController* apController, tcImageFrame* apFrame);
    static QWidget* widgetOf(QObject* apObject);
    static tcImageDecorator* decoratorOf(QObject* apObject);
    // The installed views' prompt, or one that asks nobody (it answers No and Abort).
    static std::shared_ptr<tcOperatorPrompt> makeOperatorPrompt();
};

#endif // TCCONTROLLERVIEWS_H
