// Child process of the log tests: ends as the program does. The rotator (with its own thread)
// is made before the application object and destroyed after it, once the log file in the
// folder given is open.
#include "tcLogRotator.h"

#include <QCoreApplication>
#include <QTimer>

#include <memory>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    std::unique_ptr<tcLogRotator> lpRotator(new tcLogRotator(true));
    lpRotator->setLogDir(QString::fromLocal8Bit(argv[1]));
    lpRotator->setPrefix(QStringLiteral("exit"));
    int lnResult = 1;
    {
        QCoreApplication lcApp(argc, argv);
        QObject::connect(lpRotator.get(), &tcLogRotator::logFileOpened, &lcApp, &QCoreApplication::quit,
                         Qt::QueuedConnection);
        lpRotator->start();
        lnResult = lcApp.exec();
        qWarning("application ends");
    }
    lpRotator.reset();
    return lnResult;
}
