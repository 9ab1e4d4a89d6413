// The reference for the start-up benchmark: the smallest Qt widgets program with a main
// window, which it shows under the title given as its first argument.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication lcApp(argc, argv);
    QMainWindow lcWindow;
    lcWindow.setWindowTitle(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("minimal"));
    lcWindow.resize(800, 600);
    lcWindow.show();
    return lcApp.exec();
}
