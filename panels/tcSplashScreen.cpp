/*
 * Paints a constant line of text after Qt's own splash message.
 */
#include "tcSplashScreen.h"

#include <QPainter>
#include <QPalette>

tcSplashScreen::tcSplashScreen(const QString& arText, const QPixmap& arPicture, Qt::WindowFlags aeFlags)
    : QSplashScreen(arPicture, aeFlags), mcText(arText)
{
    QPalette lcPalette = palette();
    lcPalette.setColor(QPalette::All, QPalette::WindowText, Qt::white);
    setPalette(lcPalette);
}

void tcSplashScreen::drawContents(QPainter* apPainter)
{
    QSplashScreen::drawContents(apPainter);
    // The y value is the text's baseline: at a height of 300 it is 291, leaving 9 pixels for
    // descenders.
    apPainter->drawText(10, height() - 9, mcText);
}
