#ifndef TCSTRIPMAGNIFIER_H
#define TCSTRIPMAGNIFIER_H

#include <qwt_plot_magnifier.h>

#include "tcDebugSource.h"

/// Wheel zoom of a strip chart that first brings the value under the cursor to the centre
/// of the canvas, so the zoom takes place about it.
class tcStripMagnifier : public QwtPlotMagnifier, public tcDebugSource
{
    Q_OBJECT
public:
    explicit tcStripMagnifier(QWidget* apCanvas);

    bool eventFilter(QObject* apObject, QEvent* apEvent) override;
    /// Shifts every enabled axis by the pixel distance (x for bottom/top, y for left/right).
    void panBy(int anDx, int anDy);
};

#endif // TCSTRIPMAGNIFIER_H
