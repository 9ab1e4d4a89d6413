/*
 * Applies shared Qt looks and window flags directly to the widget it is handed and keeps no state
 * between calls.
 */
#include "tnWidgetStyle.h"

#include <QPushButton>

#include "tnFonts.h"

namespace tnWidgetStyle
{
    void styleStartButton(QPushButton* apButton)
    {
        apButton->setFont(tnFonts::boldFont(apButton->font(), 16));
        apButton->setMinimumHeight(40);
    }

    void setStayOnTop(QWidget* apWindow, bool abOn)
    {
        apWindow->setWindowFlag(Qt::WindowStaysOnTopHint, abOn);
        apWindow->show();
        apWindow->raise();
    }
}
