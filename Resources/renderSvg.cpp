// Build tool: renders one SVG drawing to a PNG file at the drawing's own size.
//   quor_render_svg <drawing.svg> <picture.png>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char** argv)
{
    // The application object comes first because Qt's GUI classes rely on it. It also takes Qt's
    // own options out of the list, so a plain call leaves exactly three arguments.
    QGuiApplication lcApp(argc, argv);
    const QStringList lcArgs = lcApp.arguments();
    if (lcArgs.size() != 3)
    {
        std::fprintf(stderr, "usage: quor_render_svg <drawing.svg> <picture.png>\n");
        return 2;
    }
    QSvgRenderer lcRenderer(lcArgs[1]);
    // A drawing can parse and still have no size, which would give an image that cannot be painted
    // on.
    if (!lcRenderer.isValid() || lcRenderer.defaultSize().isEmpty())
    {
        std::fprintf(stderr, "quor_render_svg: %s is not a usable SVG drawing\n", qPrintable(lcArgs[1]));
        return 1;
    }
    QImage lcImage(lcRenderer.defaultSize(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so they are cleared before painting.
    lcImage.fill(Qt::transparent);
    QPainter lcPainter(&lcImage);
    lcPainter.setRenderHint(QPainter::Antialiasing);
    lcRenderer.render(&lcPainter);
    // Painting ends before the image is read for saving.
    lcPainter.end();
    if (!lcImage.save(lcArgs[2], "PNG"))
    {
        std::fprintf(stderr, "quor_render_svg: cannot write %s\n", qPrintable(lcArgs[2]));
        return 1;
    }
    return 0;
}
