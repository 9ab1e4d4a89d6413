// Child process of the log tests: ends as the program does. The rotator (with its own thread)
// is made before the application object and destroyed after it, once the log file in the
// folder given is open. With a second argument "warnings-only" only warnings reach standard
// error; a debug and an information line are written before the end.
#include "tcLogRotator.h"

#include <QCoreApplication>
#include <QTimer>

#include <memory>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    std::unique_ptr<tcLogRotator> lpRotator(new tcLogRotator(true));
    tcLogRotator::setEchoWarningsOnly(argc > 2 && QByteArray(argv[2]) == "warnings-only");
    lpRotator->setLogDir(QString::fromLocal8Bit(argv[1]));
    lpRotator->setPrefix(QStringLiteral("exit"));
    int lnResult = 1;
    {
        QCoreApplication lcApp(argc, argv);
        QObject::connect(lpRotator.get(), &tcLogRotator::logFileOpened, &lcApp, &QCoreApplication::quit,
                         Qt::QueuedConnection);
        lpRotator->start();
        lnResult = lcApp.exec();
        qDebug("a debug line");
        qInfo("an information line");
        qWarning("application ends");
    }
    lpRotator.reset();
    return lnResult;
}
