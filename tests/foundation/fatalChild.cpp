// Child process of the log tests: opens a log file in the folder given and ends with qFatal.
#include "tcLogRotator.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication lcApp(argc, argv);
    if (argc < 2)
        return 2;
    tcLogRotator lcRotator(false);
    lcRotator.setLogDir(QString::fromLocal8Bit(argv[1]));
    lcRotator.setPrefix(QStringLiteral("fatal"));
    QObject::connect(&lcRotator, &tcLogRotator::logFileOpened, [](const QString&) {
        qWarning("before the end");
        qFatal("fatal test message %d", 42);
    });
    lcRotator.start();
    return lcApp.exec();
}
