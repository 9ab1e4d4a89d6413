#include "tcWendaroLibrary.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QtGlobal>

const char* const tcWendaroLibrary::cEnvironmentVariable = "QUOR_WENDARO_LIBRARY";
const char* const tcWendaroLibrary::cFileName = "libwendaro.so.1";

namespace
{
    QStringList candidateFiles()
    {
        QStringList lvFiles;
        const QString lcFromEnv = qEnvironmentVariable(tcWendaroLibrary::cEnvironmentVariable);
        if (!lcFromEnv.isEmpty())
        {
            // An explicit choice is the only one tried: a wrong path must not fall back silently.
            lvFiles << lcFromEnv;
            return lvFiles;
        }
        const QString lcFile = QString::fromLatin1(tcWendaroLibrary::cFileName);
        if (QCoreApplication::instance())
        {
            lvFiles << QDir(QCoreApplication::applicationDirPath()).filePath(lcFile);
        }
        lvFiles << lcFile;   // a bare name: the run path and the system's library paths
        return lvFiles;
    }
}

tcWendaroLibrary::tcWendaroLibrary() = default;

// The library stays loaded: its threads are gone once its instance is destroyed, and
// unloading it at exit would only cost the symbols of late diagnostics.
tcWendaroLibrary::~tcWendaroLibrary() = default;

bool tcWendaroLibrary::load()
{
    if (mbLoaded)
    {
        return true;
    }
    QStringList lvErrors;
    for (const QString& lcName : candidateFiles())
    {
        if (tryLoad(lcName))
        {
            mbLoaded = resolveAll();
            if (!mbLoaded)
            {
                qWarning() << "tcWendaroLibrary::load" << mcError;
                mcLibrary.unload();
            }
            return mbLoaded;
        }
        lvErrors << mcLibrary.errorString();
    }
    // Not found is said by whoever needs the library (a gauge to connect), not here.
    mcError = lvErrors.join(QStringLiteral("; "));
    return false;
}

bool tcWendaroLibrary::tryLoad(const QString& arName)
{
    mcLibrary.setFileName(arName);
    return mcLibrary.load();
}

template <typename T> bool tcWendaroLibrary::resolve(T& arPointer, const char* apSymbol)
{
    arPointer = reinterpret_cast<T>(mcLibrary.resolve(apSymbol));
    if (!arPointer)
    {
        mcError = QStringLiteral("%1 lacks %2").arg(mcLibrary.fileName(), QString::fromLatin1(apSymbol));
    }
    return arPointer != nullptr;
}

bool tcWendaroLibrary::resolveAll()
{
    return resolve(mpCreateInstance, "CLCreateInstance")
        && resolve(mpDestroyInstance, "CLDestroyInstance")
        && resolve(mpGetDllVersion, "CLGetDllVersion")
        && resolve(mpRegisterCallbacks, "CLRegisterCallbacks")
        && resolve(mpOpenTCPDevice, "CLOpenTCPDevice")
        && resolve(mpIsTCPConnected, "CLIsTCPConnected")
        && resolve(mpReqCfgCommunications, "CLReqCfgCommunications")
        && resolve(mpReqCfgUnitInfo, "CLReqCfgUnitInfo")
        && resolve(mpSetSLED, "CLSetSLED")
        && resolve(mpSetTracer, "CLSetTracer")
        && resolve(mpSetCfgOTGChGain, "CLSetCfgOTGChGain")
        && resolve(mpStartOtgData, "CLStartOtgData")
        && resolve(mpStopOtgData, "CLStopOtgData");
}
