/*
 * Finds cut text by measuring what each text needs and comparing it with the room the widget or
 * its style leaves for it. The walk goes depth first through the visible children; every visited
 * widget passes through check(), which picks a measurement by widget type and hands failures to
 * report(), and the lines gather in mvFound. Sizes are read from live geometry, so pending layout
 * requests have to be delivered before anything is measured, and again whenever a tab page is
 * switched.
 */
#include "tcTextRoomWalker.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include <cmath>

#include <qwt_plot.h>
#include <qwt_scale_widget.h>
#include <qwt_text.h>

namespace
{
// Qt leaves this much room between a line edit's text and its contents on either side.
const int cnLineEditMargin = 2;

int advance(const QFont& arFont, const QString& arText)
{
    // Rounded up so a fraction of a pixel is never lost: 41.2 px counts as 42.
    return int(std::ceil(QFontMetricsF(arFont).horizontalAdvance(arText)));
}

// The width of a button's or tab's text as Qt lays it out (mnemonic marks removed).
int labelWidth(const QFont& arFont, const QString& arText)
{
    return QFontMetrics(arFont).size(Qt::TextShowMnemonic, arText).width();
}

// Names run from the topmost parent down to the widget itself, with the class name standing in for
// a missing object name, as in "QDialog/buttons/QPushButton".
QString pathOf(const QWidget* apWidget)
{
    QStringList lvNames;
    for (const QWidget* lpWidget = apWidget; lpWidget; lpWidget = lpWidget->parentWidget())
        lvNames.prepend(lpWidget->objectName().isEmpty() ? QString::fromLatin1(lpWidget->metaObject()->className())
                                                           : lpWidget->objectName());
    return lvNames.join(QLatin1Char('/'));
}

// Runs a fixed three rounds, since laying out one level can ask for a new layout in another. Only
// layout requests are delivered here; other posted events, such as queued calls and deferred
// deletions, stay in the queue.
void settleLayouts()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

// What a line edit paints of a text.
QString shownText(const QLineEdit* apEdit, const QString& arText)
{
    if (apEdit->echoMode() == QLineEdit::Normal)
        return arText;
    if (apEdit->echoMode() == QLineEdit::NoEcho)
        return QString();
    // Password and PasswordEchoOnEdit both end here: the style's mask character is repeated once
    // per character, so eight narrow letters are measured as eight masks.
    const QChar lcMask(apEdit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, apEdit));
    return QString(arText.size(), lcMask);
}

// The room a line edit gives its text: its contents, less its text margins, its own buttons
// and the margins Qt keeps on either side.
QRect lineEditRoom(const QLineEdit* apEdit)
{
    // The option is filled by hand because QLineEdit's own initStyleOption() is protected. The
    // frame width and state have to match what the edit paints with, or the style answers with a
    // different contents rectangle.
    QStyleOptionFrame lcOption;
    lcOption.initFrom(apEdit);
    lcOption.rect = apEdit->rect();
    lcOption.lineWidth = apEdit->hasFrame() ? apEdit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &lcOption, apEdit) : 0;
    lcOption.midLineWidth = 0;
    lcOption.state |= QStyle::State_Sunken;
    if (apEdit->isReadOnly())
        lcOption.state |= QStyle::State_ReadOnly;
    QRect lcRoom = apEdit->style()->subElementRect(QStyle::SE_LineEditContents, &lcOption, apEdit);
    lcRoom = lcRoom.marginsRemoved(apEdit->textMargins());
    for (const QToolButton* lpButton : apEdit->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly))
    {
        if (!lpButton->isVisibleTo(apEdit))
            continue;
        // A side button and the gap Qt keeps beside it.
        const int lnTaken = lpButton->width() + (lpButton->width() - 6) / 4;
        // A button 22 px wide takes 22 + (22 - 6) / 4 = 26 px. It comes off the side of the room
        // on which the button's centre lies, so leading and trailing buttons each narrow their own
        // end.
        if (lpButton->geometry().center().x() > lcRoom.center().x())
            lcRoom.setRight(lcRoom.right() - lnTaken);
        else
            lcRoom.setLeft(lcRoom.left() + lnTaken);
    }
    return lcRoom.adjusted(cnLineEditMargin, 0, -cnLineEditMargin, 0);
}
} // namespace

// The window must be shown first: walk() passes over an invisible widget, and the list would come
// back empty. Each call starts a new list, so one walker can serve several windows.
QStringList tcTextRoomWalker::cutTexts(QWidget* apWindow)
{
    mvFound.clear();
    settleLayouts();
    walk(apWindow);
    return mvFound;
}

// Need and room are both in pixels, whether a width or a height was compared; arWhat is what tells
// the two apart.
void tcTextRoomWalker::report(const QWidget* apWidget, const QString& arWhat, const QString& arText, int anNeeded, int anRoom)
{
    mvFound << QStringLiteral("%1 (%2) %3 \"%4\": needs %5 px, has %6 px")
                   .arg(pathOf(apWidget), QString::fromLatin1(apWidget->metaObject()->className()), arWhat, arText)
                   .arg(anNeeded)
                   .arg(anRoom);
}

void tcTextRoomWalker::walk(QWidget* apWidget)
{
    // A hidden widget ends the descent, so its children are not looked at either.
    if (!apWidget->isVisible())
        return;
    check(apWidget);
    QTabWidget* lpTabs = qobject_cast<QTabWidget*>(apWidget);
    QList<QWidget*> lvPages;
    if (lpTabs)
    {
        const int lnCurrent = lpTabs->currentIndex();
        for (int i = 0; i < lpTabs->count(); ++i)
        {
            lvPages << lpTabs->widget(i);
            // A page that is not current is hidden, and walk() would skip it. It is therefore made
            // current and laid out before it is measured. Switching emits currentChanged(), so
            // slots connected to it run during the walk.
            lpTabs->setCurrentIndex(i);
            settleLayouts();
            walk(lpTabs->widget(i));
        }
        // Restored before the other children are visited, so the tab bar and any corner widgets
        // are measured with the original page current.
        lpTabs->setCurrentIndex(lnCurrent);
        settleLayouts();
    }
    for (QWidget* lpChild : apWidget->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    {
        // Dialogs and popups can be children of a widget yet have a window of their own; they are
        // not part of this window's layout.
        if (lpChild->isWindow())
            continue;
        // The pages of a tab widget were walked above, each in its turn.
        if (lpTabs && lpChild != lpTabs->tabBar())
        {
            // The pages sit inside an inner container of the tab widget. Descending into it would
            // walk the current page a second time and list its cut texts twice. A corner widget
            // holds no page and is still walked.
            bool lbHoldsPages = false;
            for (QWidget* lpPage : lvPages)
                lbHoldsPages = lbHoldsPages || lpChild->isAncestorOf(lpPage);
            if (lbHoldsPages)
                continue;
        }
        walk(lpChild);
    }
}

// The first matching type decides and ends the check. A type without a branch reports nothing
// itself, but walk() still visits its children.
void tcTextRoomWalker::check(QWidget* apWidget)
{
    const QFont lcFont = apWidget->font();
    QStyle* lpStyle = apWidget->style();

    if (auto* lpLabel = qobject_cast<QLabel*>(apWidget))
    {
        if (lpLabel->text().isEmpty() || !lpLabel->pixmap(Qt::ReturnByValue).isNull())
            return;
        if (lpLabel->wordWrap())
        {
            // Wrapped text adapts to the width by breaking lines, so what can run out is the
            // height: text needing 51 px at the label's present width is cut in a label 40 px
            // high.
            const int lnHeight = lpLabel->heightForWidth(lpLabel->width());
            if (lnHeight > lpLabel->height())
                report(lpLabel, QStringLiteral("label height"), lpLabel->text(), lnHeight, lpLabel->height());
            return;
        }
        // For a label that does not wrap, the minimum size hint covers the whole text with its
        // margins, so it is compared with the full widget size. Height is looked at only when the
        // width suffices, which gives at most one line per label.
        const QSize lcNeeded = lpLabel->minimumSizeHint();
        if (lcNeeded.width() > lpLabel->width())
            report(lpLabel, QStringLiteral("label"), lpLabel->text(), lcNeeded.width(), lpLabel->width());
        else if (lcNeeded.height() > lpLabel->height())
            report(lpLabel, QStringLiteral("label height"), lpLabel->text(), lcNeeded.height(), lpLabel->height());
        return;
    }

    if (auto* lpEdit = qobject_cast<QLineEdit*>(apWidget))
    {
        const QRect lcRoom = lineEditRoom(lpEdit);
        // The edit scrolls its text (cutting its start) once the text and the cursor exceed the room.
        const QString lcShown = shownText(lpEdit, lpEdit->text());
        // The added pixel is the cursor's: a text of 80 px is cut in a room of 80, while a
        // placeholder of 80 px still fits.
        if (!lcShown.isEmpty() && advance(lcFont, lcShown) + 1 > lcRoom.width())
            report(lpEdit, QStringLiteral("text"), lpEdit->text(), advance(lcFont, lcShown) + 1, lcRoom.width());
        // The placeholder is cut short at the room's edge.
        const QString lcPlaceholder = lpEdit->placeholderText();
        // Checked even when the edit holds text, because the placeholder appears as soon as the
        // edit is emptied.
        if (!lcPlaceholder.isEmpty() && advance(lcFont, lcPlaceholder) > lcRoom.width())
            report(lpEdit, QStringLiteral("placeholder"), lcPlaceholder, advance(lcFont, lcPlaceholder), lcRoom.width());
        // The font's full line height is used, so the result does not depend on which letters the
        // text happens to have.
        const int lnLineHeight = QFontMetrics(lcFont).height();
        if ((!lcShown.isEmpty() || !lcPlaceholder.isEmpty()) && lnLineHeight > lcRoom.height())
            report(lpEdit, QStringLiteral("text height"), lpEdit->text(), lnLineHeight, lcRoom.height());
        return;
    }

    if (auto* lpButton = qobject_cast<QAbstractButton*>(apWidget))
    {
        const QString lcText = lpButton->text();
        if (lcText.isEmpty())
            return;
        // An icon 16 px wide adds 20 px to what the text needs.
        const int lnIcon = lpButton->icon().isNull() ? 0 : lpButton->iconSize().width() + 4;
        QStyleOptionButton lcOption;
        lcOption.initFrom(lpButton);
        lcOption.text = lcText;
        lcOption.icon = lpButton->icon();
        lcOption.iconSize = lpButton->iconSize();
        QRect lcRoom;
        // The style is asked for a different element per class, since check boxes and radio
        // buttons give part of their width to the indicator.
        if (qobject_cast<QPushButton*>(lpButton))
            lcRoom = lpStyle->subElementRect(QStyle::SE_PushButtonContents, &lcOption, lpButton);
        else if (qobject_cast<QCheckBox*>(lpButton))
            lcRoom = lpStyle->subElementRect(QStyle::SE_CheckBoxContents, &lcOption, lpButton);
        else if (qobject_cast<QRadioButton*>(lpButton))
            lcRoom = lpStyle->subElementRect(QStyle::SE_RadioButtonContents, &lcOption, lpButton);
        else if (auto* lpTool = qobject_cast<QToolButton*>(lpButton))
        {
            // An icon-only tool button paints its text only when it has no icon, so with an icon
            // there is nothing to cut.
            if (lpTool->toolButtonStyle() == Qt::ToolButtonIconOnly && !lpTool->icon().isNull())
                return;
            // The size hint already includes icon and text, so it is compared with the whole
            // button and lnIcon is not added.
            if (lpTool->width() < lpTool->sizeHint().width())
                report(lpTool, QStringLiteral("tool button"), lcText, lpTool->sizeHint().width(), lpTool->width());
            return;
        }
        else
            return;
        const int lnNeeded = labelWidth(lcFont, lcText) + lnIcon;
        if (lnNeeded > lcRoom.width())
            report(lpButton, QStringLiteral("button"), lcText, lnNeeded, lcRoom.width());
        return;
    }

    if (auto* lpCombo = qobject_cast<QComboBox*>(apWidget))
    {
        if (lpCombo->isEditable())
            return;   // its line edit is walked as a child
        QStyleOptionComboBox lcOption;
        lcOption.initFrom(lpCombo);
        lcOption.editable = false;
        lcOption.frame = lpCombo->hasFrame();
        lcOption.currentText = lpCombo->currentText();
        lcOption.iconSize = lpCombo->iconSize();
        lcOption.subControls = QStyle::SC_All;
        const QRect lcField = lpStyle->subControlRect(QStyle::CC_ComboBox, &lcOption, QStyle::SC_ComboBoxEditField, lpCombo);
        // The item's text is drawn one pixel in from either side of the field.
        const int lnRoom = lcField.width() - 2;
        const QFontMetrics lcMetrics(lcFont);
        for (int i = 0; i < lpCombo->count(); ++i)
        {
            const QString lcText = lpCombo->itemText(i);
            const QRect lcInk = lcMetrics.boundingRect(lcText);
            const int lnIcon = lpCombo->itemIcon(i).isNull() ? 0 : lpCombo->iconSize().width() + 4;
            // Text is drawn from its origin, not from its first inked pixel. Ink 50 px wide that
            // starts at 2 ends at 51 and needs 52 px; ink that starts at -1 needs its full 50,
            // though right() + 1 is only 49.
            const int lnNeeded = qMax(lcInk.width(), lcInk.right() + 1) + lnIcon;
            if (!lcText.isEmpty() && lnNeeded > lnRoom)
                report(lpCombo, QStringLiteral("item"), lcText, lnNeeded, lnRoom);
        }
        return;
    }

    if (auto* lpBar = qobject_cast<QTabBar*>(apWidget))
    {
        const int lnSpace = lpStyle->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, lpBar);
        for (int i = 0; i < lpBar->count(); ++i)
        {
            if (!lpBar->isTabVisible(i))
                continue;
            const QRect lcTab = lpBar->tabRect(i);
            // A label of 60 px with 24 px of style padding and a 16 px icon needs 60 + 24 + 20 =
            // 104 px.
            const int lnNeeded = labelWidth(lcFont, lpBar->tabText(i)) + lnSpace
                                 + (lpBar->tabIcon(i).isNull() ? 0 : lpBar->iconSize().width() + 4);
            // Tab rectangles are in the bar's coordinates and right() is the last pixel inside. In
            // a bar 300 px wide, a tab ending at 299 fits; one ending at 339 is reported as
            // needing 340.
            if (lcTab.left() < 0 || lcTab.right() >= lpBar->width())
                report(lpBar, QStringLiteral("tab out of sight"), lpBar->tabText(i), lcTab.right() + 1, lpBar->width());
            else if (lcTab.width() < lnNeeded)
                report(lpBar, QStringLiteral("tab"), lpBar->tabText(i), lnNeeded, lcTab.width());
        }
        return;
    }

    if (auto* lpGroup = qobject_cast<QGroupBox*>(apWidget))
    {
        if (lpGroup->title().isEmpty())
            return;
        QStyleOptionGroupBox lcOption;
        lcOption.initFrom(lpGroup);
        lcOption.text = lpGroup->title();
        lcOption.lineWidth = 1;
        lcOption.midLineWidth = 0;
        lcOption.textAlignment = Qt::Alignment(lpGroup->alignment());
        lcOption.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        // The check box shifts the title, so the style must know of it to place the label where it
        // is painted.
        if (lpGroup->isCheckable())
            lcOption.subControls |= QStyle::SC_GroupBoxCheckBox;
        if (lpGroup->isFlat())
            lcOption.features |= QStyleOptionFrame::Flat;
        const QRect lcLabel = lpStyle->subControlRect(QStyle::CC_GroupBox, &lcOption, QStyle::SC_GroupBoxLabel, lpGroup);
        if (lcLabel.right() >= lpGroup->width() || lcLabel.left() < 0)
            report(lpGroup, QStringLiteral("title"), lpGroup->title(), lcLabel.right() + 1, lpGroup->width());
        return;
    }

    if (auto* lpPlot = qobject_cast<QwtPlot*>(apWidget))
    {
        for (int lnAxis = 0; lnAxis < QwtPlot::axisCnt; ++lnAxis)
        {
            const QwtScaleWidget* lpScale = lpPlot->axisWidget(lnAxis);
            if (!lpPlot->axisEnabled(lnAxis) || !lpScale || !lpScale->isVisible())
                continue;
            const bool lbVertical = lnAxis == QwtPlot::yLeft || lnAxis == QwtPlot::yRight;
            // Length runs along the axis and depth across it: a left axis 60 px wide and 400 px
            // high has length 400 and depth 60.
            const int lnLength = lbVertical ? lpScale->height() : lpScale->width();
            const int lnDepth = lbVertical ? lpScale->width() : lpScale->height();
            // Tick labels, the gap and the title side by side across the axis.
            const int lnNeeded = lpScale->dimForLength(lnLength, lpScale->font());
            const QString lcTitle = lpScale->title().text();
            if (lnNeeded > lnDepth)
                report(lpScale, QStringLiteral("axis title beside its tick labels"), lcTitle, lnNeeded, lnDepth);
            // A title uses its own font only when that paint attribute is set; otherwise it is
            // drawn in the scale widget's font, and measuring with the wrong one would give a
            // wrong length.
            const QFont lcTitleFont = lpScale->title().testPaintAttribute(QwtText::PaintUsingTextFont)
                                          ? lpScale->title().font()
                                          : lpScale->font();
            const int lnTitleLength = int(std::ceil(lpScale->title().textSize(lcTitleFont).width()));
            // A vertical axis draws its title turned, so the text's width is held against the axis
            // height. This check is independent of the one above, and one axis can yield both
            // lines.
            if (!lcTitle.isEmpty() && lnTitleLength > lnLength)
                report(lpScale, QStringLiteral("axis title along the axis"), lcTitle, lnTitleLength, lnLength);
        }
    }
}
