#ifndef TCSPLASHSCREEN_H
#define TCSPLASHSCREEN_H

#include <QSplashScreen>
#include <QString>

// The start-up splash screen: the start-up picture, the current start-up message and one
// fixed line of text (program name and version) near the bottom left corner.
class tcSplashScreen : public QSplashScreen
{
    Q_OBJECT
public:
    tcSplashScreen(const QString& arText, const QPixmap& arPicture, Qt::WindowFlags aeFlags = Qt::WindowFlags());

    QString text() const { return mcText; }

protected:
    void drawContents(QPainter* apPainter) override;

private:
    QString mcText;
};

#endif // TCSPLASHSCREEN_H
