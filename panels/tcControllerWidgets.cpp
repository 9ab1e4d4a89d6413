/*
 * Builds the widgets and overlays that belong to a measurement controller and wires the
 * controller's signals to them. The concrete controller type, found with qobject_cast, decides
 * what is made; a controller of another type, or a null one, gives null. The results travel as
 * QObject pointers, and widget() and decorator() turn them back into the type needed. install()
 * has to run before the engine asks for its views.
 */
#include "tcControllerWidgets.h"

#include <QRectF>

#include "tcCircleFinder.h"
#include "tcImageFrame.h"
#include "tcKvtController.h"
#include "tcKvtImageDecorator.h"
#include "tcKvtResultsWidget.h"
#include "tcMapController.h"
#include "tcMapDecorator.h"
#include "tcMessageBoxPrompt.h"
#include "tcRIController.h"
#include "tcRiResultsWidget.h"

QObject* tcControllerWidgets::createResultsWidget(tcMeasurementController* apController)
{
    if (auto* lpRI = qobject_cast<tcRIController*>(apController))
    {
        // Created without a parent, so the receiver has to place it in a layout or otherwise take
        // ownership.
        auto* lpWidget = new tcRiResultsWidget(nullptr);
        QObject::connect(lpRI, &tcRIController::sig_riText, lpWidget, &tcRiResultsWidget::setRI);
        return lpWidget;
    }
    if (auto* lpKvt = qobject_cast<tcKvtController*>(apController))
    {
        auto* lpWidget = new tcKvtResultsWidget(nullptr);
        QObject::connect(lpKvt, &tcKvtController::sig_resultsText, lpWidget, &tcKvtResultsWidget::setText);
        // Text and status arrive by separate signals, so either can change without the other.
        QObject::connect(lpKvt, &tcKvtController::sig_resultsStatus, lpWidget, &tcKvtResultsWidget::setStatus);
        return lpWidget;
    }
    return nullptr;
}

QObject* tcControllerWidgets::createImageDecorator(tcMeasurementController* apController, tcImageFrame* apFrame)
{
    if (auto* lpKvt = qobject_cast<tcKvtController*>(apController))
    {
        auto* lpDecorator = new tcKvtImageDecorator(lpKvt, apFrame);
        tcCircleFinder* lpFinder = lpKvt->finder();
        // Without a frame there is no region to pass on, but the decorator is still made. The
        // finder is the context object of the connection, so Qt drops the connection when the
        // finder is destroyed and the lambda cannot run on a dead pointer.
        if (apFrame)
            QObject::connect(apFrame, &tcImageFrame::roiSelected, lpFinder,
                             [lpFinder](QRect acRect) { lpFinder->setRoi(QRectF(acRect)); });
        return lpDecorator;
    }
    if (auto* lpMap = qobject_cast<tcMapController*>(apController))
    {
        auto* lpDecorator = new tcMapDecorator(lpMap, apFrame);
        QObject::connect(lpMap, &tcMapController::sig_gridPoints, lpDecorator, &tcMapDecorator::setPoints);
        QObject::connect(lpMap, &tcMapController::sig_gridPointDone, lpDecorator, &tcMapDecorator::markDone);
        return lpDecorator;
    }
    return nullptr;
}

void tcControllerWidgets::addDecorator(tcImageFrame* apFrame, tcImageDecorator* apDecorator)
{
    if (apFrame)
        apFrame->addDecorator(apDecorator);
}

QWidget* tcControllerWidgets::widget(QObject* apObject)
{
    // Null when the object is null or not a widget, so callers have to test the result.
    return qobject_cast<QWidget*>(apObject);
}

tcImageDecorator* tcControllerWidgets::decorator(QObject* apObject)
{
    return qobject_cast<tcImageDecorator*>(apObject);
}

std::shared_ptr<tcOperatorPrompt> tcControllerWidgets::createOperatorPrompt()
{
    return std::make_shared<tcMessageBoxPrompt>();
}

void tcControllerWidgets::install()
{
    tcControllerViews::install(std::make_shared<tcControllerWidgets>());
}
