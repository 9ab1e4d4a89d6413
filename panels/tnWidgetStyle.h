#ifndef TNWIDGETSTYLE_H
#define TNWIDGETSTYLE_H

class QPushButton;
class QWidget;

// Looks and window behaviour that several panels and pages share.
namespace tnWidgetStyle
{
    // A page's Start button: large bold text on a tall button.
    void styleStartButton(QPushButton* apButton);
    // A tool window kept above the others or not; it is shown and raised either way (a
    // change of window flags hides it).
    void setStayOnTop(QWidget* apWindow, bool abOn);
}

#endif // TNWIDGETSTYLE_H
