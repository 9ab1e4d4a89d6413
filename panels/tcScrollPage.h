#ifndef TCSCROLLPAGE_H
#define TCSCROLLPAGE_H

#include <QScrollArea>

// A page that scrolls up and down when its window is lower than the page: the page keeps its
// own object and its children, whose layout moves into the scroll area's contents. The page
// keeps the width its contents need (it never scrolls sideways) and asks for little height.
class tcScrollPage : public QScrollArea
{
    Q_OBJECT
public:
    // Puts the page's layout and widgets into a scroll page that fills the page; the page
    // must have a layout. Returns the scroll page (a child of the page).
    static tcScrollPage* wrap(QWidget* apPage);

    QSize minimumSizeHint() const override;
    // The whole contents when there is room for them.
    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* apWatched, QEvent* apEvent) override;

private:
    explicit tcScrollPage(QWidget* apPage);
};

#endif // TCSCROLLPAGE_H
