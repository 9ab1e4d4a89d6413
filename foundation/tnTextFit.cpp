#include "tnTextFit.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolButton>

namespace
{
// Qt keeps this much room between a line edit's text and its contents on either side.
const int cnLineEditTextMargin = 2;

// What the line edit paints for a text in its echo mode.
QString shownText(const QLineEdit* apEdit, const QString& arText)
{
    switch (apEdit->echoMode())
    {
    case QLineEdit::NoEcho:
        return QString();
    case QLineEdit::Password:
    case QLineEdit::PasswordEchoOnEdit:
    {
        const QChar lcMask(apEdit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, apEdit));
        return QString(arText.size(), lcMask);
    }
    case QLineEdit::Normal:
        break;
    }
    return arText;
}

// The style's frame around a line edit's contents (both sides together).
int frameWidth(const QLineEdit* apEdit)
{
    QStyleOptionFrame lcOption;
    lcOption.initFrom(apEdit);
    lcOption.rect = QRect(0, 0, 400, 40);
    lcOption.lineWidth = apEdit->hasFrame() ? apEdit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &lcOption, apEdit) : 0;
    lcOption.midLineWidth = 0;
    lcOption.state |= QStyle::State_Sunken;
    if (apEdit->isReadOnly())
        lcOption.state |= QStyle::State_ReadOnly;
    const QRect lcContents = apEdit->style()->subElementRect(QStyle::SE_LineEditContents, &lcOption, apEdit);
    return lcOption.rect.width() - lcContents.width();
}

// The room the edit's own buttons (a clear button, actions) take beside the text.
int sideButtonsWidth(const QLineEdit* apEdit)
{
    const int lnIcon = apEdit->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, apEdit);
    int lnWidth = 0;
    for (const QToolButton* lpButton : apEdit->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly))
        if (lpButton->isVisibleTo(apEdit))
            lnWidth += lnIcon + 6 + lnIcon / 4;
    return lnWidth;
}

// The widest a field grows for its text: half a screen (but no less than on the smallest
// screens in use), beyond which its window would no longer fit; the field's tool tip then
// carries the whole text.
int widestField(const QWidget* apWidget)
{
    const int cnLeast = 640;
    const QScreen* lpScreen = apWidget->screen() ? apWidget->screen() : QGuiApplication::primaryScreen();
    return lpScreen ? qMax(cnLeast, lpScreen->availableGeometry().width() / 2) : cnLeast;
}

// The width a line edit needs for a text painted as it is.
int widthFor(const QLineEdit* apEdit, const QString& arShown)
{
    apEdit->ensurePolished();
    const QFontMetrics lcMetrics(apEdit->font());
    const QMargins lcText = apEdit->textMargins();
    const QMargins lcContents = apEdit->contentsMargins();
    const int lnCursor = apEdit->style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, apEdit);
    // The edit scrolls its text once text, one pixel and the cursor exceed its room.
    return lcMetrics.horizontalAdvance(arShown) + 1 + qMax(1, lnCursor) + 2 * cnLineEditTextMargin + lcText.left()
           + lcText.right() + lcContents.left() + lcContents.right() + sideButtonsWidth(apEdit) + frameWidth(apEdit);
}

// Keeps a line edit's minimum width on what it must show while its text, font or style change.
// A child of the edit: it goes with it.
class tcRoomKeeper : public QObject
{
public:
    tcRoomKeeper(QLineEdit* apEdit, const QStringList& alSamples, bool abFollow)
        : QObject(apEdit), mpEdit(apEdit), mvSamples(alSamples), mbFollow(abFollow)
    {
        setObjectName(QStringLiteral("tnTextFitRoomKeeper"));
        apEdit->installEventFilter(this);
        if (abFollow)
            connect(apEdit, &QLineEdit::textChanged, this, [this] { update(); });
        update();
    }

    bool eventFilter(QObject* apWatched, QEvent* apEvent) override
    {
        // Compared as an object: the edit may be half destroyed when its last events come.
        if (apWatched == parent())
        {
            switch (apEvent->type())
            {
            case QEvent::FontChange:
            case QEvent::StyleChange:
            case QEvent::ScreenChangeInternal:
            case QEvent::Show:
                update();
                break;
            case QEvent::Polish:
                // The style polishes the edit after this event reaches its filters.
                QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection);
                break;
            default:
                break;
            }
        }
        return QObject::eventFilter(apWatched, apEvent);
    }

    void update()
    {
        QStringList lvTexts = mvSamples;
        if (mbFollow)
            lvTexts << mpEdit->text();
        // The placeholder is painted as it is, also in a password field.
        int lnWidth = widthFor(mpEdit, mpEdit->placeholderText());
        for (const QString& lcText : lvTexts)
            lnWidth = qMax(lnWidth, tnTextFit::lineEditWidth(mpEdit, lcText));
        const int lnWidest = widestField(mpEdit);
        if (mbFollow)
        {
            const bool lbCut = lnWidth > lnWidest;
            if (lbCut || mbTipSet)
                mpEdit->setToolTip(lbCut ? mpEdit->text() : QString());
            mbTipSet = lbCut;
        }
        mpEdit->setMinimumWidth(qMin(lnWidth, lnWidest));
    }

private:
    QLineEdit* mpEdit;
    QStringList mvSamples;
    bool mbFollow;
    bool mbTipSet = false;
};

// Keeps a combo box at least as wide as its widest item while its items and font change (a
// combo box sized to its contents caches its minimum size from the items it first had). A
// child of the combo box: it goes with it.
class tcItemsKeeper : public QObject
{
public:
    explicit tcItemsKeeper(QComboBox* apCombo)
        : QObject(apCombo), mpCombo(apCombo)
    {
        setObjectName(QStringLiteral("tnTextFitItemsKeeper"));
        apCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        apCombo->installEventFilter(this);
        QAbstractItemModel* lpModel = apCombo->model();
        for (auto lpSignal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            connect(lpModel, lpSignal, this, [this] { update(); });
        connect(lpModel, &QAbstractItemModel::dataChanged, this, [this] { update(); });
        connect(lpModel, &QAbstractItemModel::modelReset, this, [this] { update(); });
        update();
    }

    bool eventFilter(QObject* apWatched, QEvent* apEvent) override
    {
        // The combo box forgets its size for the old font after this event reaches its filters.
        if ((apEvent->type() == QEvent::FontChange || apEvent->type() == QEvent::StyleChange) && apWatched == parent())
            QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection);
        return QObject::eventFilter(apWatched, apEvent);
    }

    void update()
    {
        mpCombo->setMinimumWidth(qMin(mpCombo->sizeHint().width(), widestField(mpCombo)));
    }

private:
    QComboBox* mpCombo;
};

void keepRoom(QLineEdit* apEdit, const QStringList& alSamples, bool abFollow)
{
    if (!apEdit)
        return;
    delete apEdit->findChild<tcRoomKeeper*>(QStringLiteral("tnTextFitRoomKeeper"), Qt::FindDirectChildrenOnly);
    new tcRoomKeeper(apEdit, alSamples, abFollow);
}
} // namespace

int tnTextFit::lineEditWidth(const QLineEdit* apEdit, const QString& arText)
{
    return widthFor(apEdit, shownText(apEdit, arText));
}

void tnTextFit::reserveRoom(QLineEdit* apEdit, const QStringList& alSamples)
{
    keepRoom(apEdit, alSamples, false);
}

void tnTextFit::followText(QLineEdit* apEdit, const QStringList& alSamples)
{
    keepRoom(apEdit, alSamples, true);
}

void tnTextFit::fitItems(QComboBox* apCombo)
{
    if (!apCombo)
        return;
    delete apCombo->findChild<tcItemsKeeper*>(QStringLiteral("tnTextFitItemsKeeper"), Qt::FindDirectChildrenOnly);
    new tcItemsKeeper(apCombo);
}
