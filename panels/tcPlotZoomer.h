#ifndef TCPLOTZOOMER_H
#define TCPLOTZOOMER_H

#include <qwt_plot_zoomer.h>

/// Rubber-band zoomer of the OTG plot; the right button stays free for the context menu.
class tcPlotZoomer : public QwtPlotZoomer
{
    Q_OBJECT
public:
    explicit tcPlotZoomer(QWidget* apCanvas);
};

#endif // TCPLOTZOOMER_H
