// Environment variables a test changes, put back as they were when it ends.
#ifndef TESTENV_H
#define TESTENV_H

#include <QByteArray>
#include <QtGlobal>

// Restores one environment variable when it goes: its value, or unset when it was not set.
class tcEnvGuard
{
public:
    explicit tcEnvGuard(const char* apName)
        : mpName(apName), mbWasSet(qEnvironmentVariableIsSet(apName)), mcValue(qgetenv(apName))
    {
    }
    ~tcEnvGuard()
    {
        if (mbWasSet)
            qputenv(mpName, mcValue);
        else
            qunsetenv(mpName);
    }
    tcEnvGuard(const tcEnvGuard&) = delete;
    tcEnvGuard& operator=(const tcEnvGuard&) = delete;

private:
    const char* mpName;
    bool mbWasSet;
    QByteArray mcValue;
};

#endif // TESTENV_H
