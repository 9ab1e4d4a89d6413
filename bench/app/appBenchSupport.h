#ifndef APPBENCHSUPPORT_H
#define APPBENCHSUPPORT_H

#include <QApplication>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <unistd.h>

#include "tcDemoWorkspace.h"

// The application object of a benchmark, offscreen, named as the program is.
inline QApplication& benchApp()
{
    static int snArgc = 1;
    static char snName[] = "quor";
    static char* sapArgv[] = {snName, nullptr};
    static QApplication* spApp = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef QUOR_WENDARO_FILE
        if (qEnvironmentVariableIsEmpty("QUOR_WENDARO_LIBRARY"))
            qputenv("QUOR_WENDARO_LIBRARY", QUOR_WENDARO_FILE);
#endif
        return new QApplication(snArgc, sapArgv);
    }();
    return *spApp;
}

// A demo workspace in a temporary folder (settings, lens and cuvette files, a recording);
// PUBLIC and the application-data folder point into it as well.
class tcBenchWorkspace
{
public:
    tcBenchWorkspace()
        : mcDemo(mcDir.filePath(QStringLiteral("demo")))
    {
        qputenv("PUBLIC", mcDir.filePath(QStringLiteral("public")).toUtf8());
        qputenv("XDG_DATA_HOME", mcDir.filePath(QStringLiteral("data")).toUtf8());
        mbOk = mcDir.isValid() && mcDemo.create();
    }
    bool isValid() const { return mbOk; }
    QString error() const { return mcDemo.errorString(); }
    QString settingsFile() const { return mcDir.filePath(QStringLiteral("demo/quor.ini")); }
    QString recording() const { return mcDir.filePath(QStringLiteral("demo/demo.otg")); }

private:
    QTemporaryDir mcDir;
    tcDemoWorkspace mcDemo;
    bool mbOk = false;
};

inline double residentMiB()
{
    QFile lcStatm(QStringLiteral("/proc/self/statm"));
    if (!lcStatm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lvFields = lcStatm.readAll().split(' ');
    return lvFields.size() > 1 ? lvFields.at(1).toDouble() * sysconf(_SC_PAGESIZE) / (1024.0 * 1024.0) : -1;
}

#endif // APPBENCHSUPPORT_H
