#ifndef TCONSCREENKEEPER_H
#define TCONSCREENKEEPER_H

#include <QMargins>
#include <QObject>
#include <QRect>
#include <QSize>

class QWidget;

// Keeps the program's windows on the screen: as a window (the main window, a dialog, the
// playback controls) is shown, it is moved, and shrunk down to its minimum size where
// needed, so that it lies within the screen's area left free by task bars. A window whose
// minimum is larger than that area opens at the area's top left corner.
class tcOnScreenKeeper : public QObject
{
    Q_OBJECT
public:
    // Watches every window of the application while it lives.
    explicit tcOnScreenKeeper(QObject* apParent = nullptr);
    ~tcOnScreenKeeper() override;

    // The frame (window with its title bar and borders) moved, and shrunk down to the minimum
    // frame size, into the available area.
    static QRect fitted(const QRect& arFrame, const QSize& arMinimumFrame, const QRect& arAvailable);
    // Places a window on its screen as fitted() says; an estimate of the frame stands in for
    // the real one until the window has been shown.
    static void keepOnScreen(QWidget* apWindow);
    // The frame around a window's contents: its own once shown, else that of another window
    // of the program that is shown, else a title bar's height.
    static QMargins frameMargins(const QWidget* apWindow);

protected:
    bool eventFilter(QObject* apWatched, QEvent* apEvent) override;
};

#endif // TCONSCREENKEEPER_H
