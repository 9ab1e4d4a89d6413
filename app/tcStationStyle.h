#ifndef TCSTATIONSTYLE_H
#define TCSTATIONSTYLE_H

#include <QIcon>
#include <QPixmap>
#include <QProxyStyle>
#include <QStringList>

// The program's style: the style Qt chose, with the built-in pictures the window needs
// while it is built and first painted read as the PNG pictures they are: the standard icons
// its widgets ask for (the menu bar's extension arrow, the clear button of line edits) and
// the frame of group boxes. Qt's own way reads them without naming their format, and the
// image reader then asks every image-format plug-in whether it knows the file: each
// plug-in, and the codec library it brings, is loaded although none of them is needed.
class tcStationStyle : public QProxyStyle
{
    Q_OBJECT

public:
    // The style of the given name (Qt's choice for the platform when none or unknown).
    explicit tcStationStyle(const QString& acBaseStyle = QString());

    // Installs the style as the application's, over the style the application has, once.
    static void install();

    QIcon standardIcon(StandardPixmap anIcon, const QStyleOption* apOption = nullptr,
                       const QWidget* apWidget = nullptr) const override;
    void drawPrimitive(PrimitiveElement anElement, const QStyleOption* apOption, QPainter* apPainter,
                       const QWidget* apWidget = nullptr) const override;

    // The pictures in Qt's resources that make up the icon, smallest first; empty for the
    // icons this style leaves to Qt.
    static QStringList pictures(StandardPixmap anIcon, bool abRightToLeft);

private:
    bool drawGroupBoxFrame(const QStyleOption* apOption, QPainter* apPainter, const QWidget* apWidget) const;

    // The frame picture of group boxes, read at its first use.
    mutable QPixmap mcGroupBoxFrame;
    mutable bool mbGroupBoxFrameRead = false;
};

#endif // TCSTATIONSTYLE_H
