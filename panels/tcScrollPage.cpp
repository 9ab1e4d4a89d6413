/*
 * Moves an existing page's layout into a scroll area that then fills the page. wrap() does the
 * move once; afterwards the two size hints reserve room for the contents and a vertical bar, and
 * the event filter has them asked for again when the contents' layout changes.
 */
#include "tcScrollPage.h"

#include <QEvent>
#include <QLayout>
#include <QScrollBar>
#include <QVBoxLayout>

tcScrollPage::tcScrollPage(QWidget* apPage)
    : QScrollArea(apPage)
{
    setObjectName(apPage->objectName() + QStringLiteral("Scroll"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

tcScrollPage* tcScrollPage::wrap(QWidget* apPage)
{
    QLayout* lpLayout = apPage->layout();
    // Without a layout there is nothing to move, so the page stays untouched and the caller gets
    // null.
    if (!lpLayout)
        return nullptr;
    auto* lpContents = new QWidget();
    lpContents->setObjectName(apPage->objectName() + QStringLiteral("Contents"));
    // Takes the layout off the page, with the widgets it holds.
    lpContents->setLayout(lpLayout);
    auto* lpScroll = new tcScrollPage(apPage);
    // Hands the contents, which had no parent until now, to the scroll area; Qt wants their layout
    // set before this call.
    lpScroll->setWidget(lpContents);
    lpContents->installEventFilter(lpScroll);
    // Works only because the old layout has left the page: a widget accepts no second layout.
    auto* lpPageLayout = new QVBoxLayout(apPage);
    lpPageLayout->setContentsMargins(0, 0, 0, 0);
    lpPageLayout->addWidget(lpScroll);
    return lpScroll;
}

QSize tcScrollPage::minimumSizeHint() const
{
    const QSize lcOwn = QScrollArea::minimumSizeHint();
    if (!widget())
        return lcOwn;
    // As wide as the contents with a vertical scroll bar beside them.
    const int lnWidth = widget()->minimumSizeHint().expandedTo(widget()->minimumSize()).width()
                        + verticalScrollBar()->sizeHint().width() + 2 * frameWidth();
    // Contents 300 wide with a bar of 15 and no frame give 315; the height stays the scroll area's
    // own, so the window can become lower than the page.
    return QSize(qMax(lcOwn.width(), lnWidth), lcOwn.height());
}

QSize tcScrollPage::sizeHint() const
{
    if (!widget())
        return QScrollArea::sizeHint();
    const QSize lcContents = widget()->sizeHint().expandedTo(widget()->minimumSizeHint());
    const int lnFrame = 2 * frameWidth();
    // The bar's width is reserved even while no bar shows, so its appearance does not squeeze the
    // contents.
    return QSize(qMax(minimumSizeHint().width(), lcContents.width() + verticalScrollBar()->sizeHint().width() + lnFrame),
                 lcContents.height() + lnFrame);
}

bool tcScrollPage::eventFilter(QObject* apWatched, QEvent* apEvent)
{
    // The contents' needs changed: so does this page's width.
    if (apEvent->type() == QEvent::LayoutRequest && apWatched == widget())
        updateGeometry();
    // The base class must still see the event: it adjusts the scroll bars when the contents are
    // resized.
    return QScrollArea::eventFilter(apWatched, apEvent);
}
