#ifndef TCTEXTROOMWALKER_H
#define TCTEXTROOMWALKER_H

#include <QString>
#include <QStringList>

class QWidget;

// Walks the visible widgets of a window and lists every text that its widget shows cut:
// wider (or taller) than the room the widget gives it. Measured with each widget's own font
// and style, so the verdict holds whatever fonts the machine has. Looks at labels, line
// edits (their text and their placeholder), push, tool, check and radio buttons, every item
// of a combo box, the tabs of tab bars (a tab scrolled out of sight counts as cut), group box
// titles and plot axes (the title beside the tick labels, and along the axis). Every page of
// a tab widget is shown in turn and walked; the current page is shown again afterwards.
class tcTextRoomWalker
{
public:
    // One line per text shown cut: where it is, what it is, the room it needs and has.
    QStringList cutTexts(QWidget* apWindow);

private:
    void walk(QWidget* apWidget);
    void check(QWidget* apWidget);
    void report(const QWidget* apWidget, const QString& arWhat, const QString& arText, int anNeeded, int anRoom);

    QStringList mvFound;
};

#endif // TCTEXTROOMWALKER_H
