/*
 * A proxy style that supplies a few standard icons and the Fusion group box frame from Qt's
 * built-in PNG pictures and leaves the rest to its base style. standardIcon() and drawPrimitive()
 * try the own picture first and fall back to the base when it does not apply or cannot be read.
 * install() puts the style over the application's current one.
 */
#include "tcStationStyle.h"

#include <QApplication>
#include <qdrawutil.h>
#include <QGroupBox>
#include <QPainter>
#include <QStyleOption>
#include <QWidget>

#include "tnPicture.h"

namespace
{
const char* const cpPictures = ":/qt-project.org/styles/commonstyle/images/";

QString picture(const QString& acName)
{
    return QLatin1String(cpPictures) + acName + QLatin1String(".png");
}

// The sizes become file name endings: "cleartext" with 16 gives cleartext-16.png in the resource
// folder.
QStringList picturesOf(const char* apName, std::initializer_list<int> alSizes)
{
    QStringList lvFiles;
    for (const int lnSize : alSizes)
        lvFiles << picture(QString::fromLatin1("%1-%2").arg(QLatin1String(apName)).arg(lnSize));
    return lvFiles;
}

// The option's direction wins over the widget's, and the application's counts only when both are
// missing.
bool rightToLeft(const QStyleOption* apOption, const QWidget* apWidget)
{
    if (apOption)
        return apOption->direction == Qt::RightToLeft;
    return (apWidget ? apWidget->layoutDirection() : QApplication::layoutDirection()) == Qt::RightToLeft;
}
} // namespace

tcStationStyle::tcStationStyle(const QString& acBaseStyle)
    : QProxyStyle(acBaseStyle)
{
}

void tcStationStyle::install()
{
    if (qobject_cast<tcStationStyle*>(QApplication::style()))
        return;
    // The base is made anew from the current style's name instead of wrapping the object itself,
    // because setStyle() deletes the style it replaces.
    QApplication::setStyle(new tcStationStyle(QApplication::style()->objectName()));
}

QStringList tcStationStyle::pictures(StandardPixmap anIcon, bool abRightToLeft)
{
    switch (anIcon)
    {
    case SP_ToolBarHorizontalExtensionButton:
        return picturesOf(abRightToLeft ? "toolbar-ext-h-rtl" : "toolbar-ext-h", {8, 16, 32});
    case SP_ToolBarVerticalExtensionButton:
        return picturesOf("toolbar-ext-v", {5, 10, 20});
    case SP_LineEditClearButton:
        return picturesOf("cleartext", {16});
    default:
        return QStringList();
    }
}

QIcon tcStationStyle::standardIcon(StandardPixmap anIcon, const QStyleOption* apOption, const QWidget* apWidget) const
{
    QIcon lcIcon;
    for (const QString& lcFile : pictures(anIcon, rightToLeft(apOption, apWidget)))
    {
        const QPixmap lcPixmap = tnPicture::pixmap(lcFile);
        // Unreadable sizes are skipped, so a single readable one is enough to avoid the fallback
        // below.
        if (!lcPixmap.isNull())
            lcIcon.addPixmap(lcPixmap);
    }
    // A Qt without these pictures: its own icon, however it reads it.
    return lcIcon.isNull() ? QProxyStyle::standardIcon(anIcon, apOption, apWidget) : lcIcon;
}

void tcStationStyle::drawPrimitive(PrimitiveElement anElement, const QStyleOption* apOption, QPainter* apPainter,
                                   const QWidget* apWidget) const
{
    if (anElement == PE_FrameGroupBox && drawGroupBoxFrame(apOption, apPainter, apWidget))
        return;
    QProxyStyle::drawPrimitive(anElement, apOption, apPainter, apWidget);
}

// The Fusion style's group box frame: its picture stretched around the box below the
// title's line (a box with neither title nor check box has no such line).
bool tcStationStyle::drawGroupBoxFrame(const QStyleOption* apOption, QPainter* apPainter,
                                       const QWidget* apWidget) const
{
    // The picture belongs to Fusion's look; under another base style, false lets that style draw
    // its own frame.
    if (!apOption || baseStyle()->objectName().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
        return false;
    // The flag, not the pixmap, records the attempt, so a picture that could not be read is not
    // looked for at each repaint.
    if (!mbGroupBoxFrameRead)
    {
        mcGroupBoxFrame = tnPicture::pixmap(picture(QStringLiteral("fusion_groupbox")));
        mbGroupBoxFrameRead = true;
    }
    if (mcGroupBoxFrame.isNull())
        return false;
    // With an indicator height of 13 and a font height of 16 the frame starts 19 pixels down; for
    // an untitled box without a check box it starts at 3. A widget that is no QGroupBox is treated
    // as having a title line.
    constexpr int lnMargin = 3;
    const auto* lpBox = qobject_cast<const QGroupBox*>(apWidget);
    const int lnTop = lpBox && !lpBox->isCheckable() && lpBox->title().isEmpty()
                          ? lnMargin
                          : qMax(proxy()->pixelMetric(PM_ExclusiveIndicatorHeight), apOption->fontMetrics.height())
                                + lnMargin;
    // Only the top edge is moved down. The 6-pixel margins keep the corners unstretched.
    qDrawBorderPixmap(apPainter, apOption->rect.adjusted(0, lnTop, 0, 0), QMargins(6, 6, 6, 6), mcGroupBoxFrame);
    return true;
}
