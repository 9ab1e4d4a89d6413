/*
 * Keeps a process-wide registry of named message sources, so that levels can be listed and changed
 * by name while the sources live. A constructor takes its starting level from the settings
 * provider, if one is set, and then registers the object; the destructor takes it out again. The
 * static functions walk the registry under its mutex, which also guards each source's mcKey.
 * Levels are atomic, so debugLevel() needs no lock.
 */
#include "tcDebugSource.h"

#include <QMultiHash>
#include <mutex>

namespace
{
    struct tcRegistry
    {
        std::mutex mcMutex;
        // Keyed by source name; sources that share a name are told apart by their mcKey.
        QMultiHash<QString, tcDebugSource*> mcSources;
        std::atomic<tcDebugSource::tfSettingsProvider> mpProvider { nullptr };
    };

    tcRegistry& registry()
    {
        // Built on first use, so a source with static lifetime can register before main() and the
        // registry still outlives it.
        static tcRegistry gcRegistry;
        return gcRegistry;
    }

    QString addressKey(const void* apObject)
    {
        return QString::number(reinterpret_cast<quintptr>(apObject), 16);
    }
}

tcDebugSource::tcDebugSource(const char* apName)
    : mcName(apName ? QString::fromLatin1(apName) : QString())
    , mnDebugLevel(0)
{
    tfSettingsProvider lpProvider = registry().mpProvider.load();
    if (lpProvider)
    {
        tpSettings lpSettings = lpProvider();
        if (lpSettings)
        {
            // A source named "pump" reads "pump/debugLevel"; one without a name reads plain
            // "debugLevel".
            const QString lcKey = mcName.isEmpty() ? QStringLiteral("debugLevel") : mcName + QStringLiteral("/debugLevel");
            bool lbOk = false;
            const int lnLevel = lpSettings->value(lcKey, 0).toInt(&lbOk);
            // Text that is no number, such as "high", clears lbOk and gives level 0.
            mnDebugLevel.store(lbOk ? lnLevel : 0);
        }
    }
    // Registered last, so other threads find the source only once its level is set.
    registerSource();
}

tcDebugSource::tcDebugSource()
    : mcName(QStringLiteral("tcDebugSource"))
    , mnDebugLevel(0)
{
    registerSource();
}

tcDebugSource::~tcDebugSource()
{
    // Waits for a registry walk in another thread to finish before the members go away.
    tcRegistry& lcReg = registry();
    std::lock_guard<std::mutex> lcLock(lcReg.mcMutex);
    lcReg.mcSources.remove(mcName, this);
}

void tcDebugSource::registerSource()
{
    tcRegistry& lcReg = registry();
    std::lock_guard<std::mutex> lcLock(lcReg.mcMutex);
    lcReg.mcSources.insert(mcName, this);
    // The default key is the object's address in hexadecimal, which differs between live sources.
    mcKey = addressKey(this);
}

void tcDebugSource::setDebugLevel(int anLevel)
{
    mnDebugLevel.store(anLevel, std::memory_order_relaxed);
}

QString tcDebugSource::key() const
{
    std::lock_guard<std::mutex> lcLock(registry().mcMutex);
    return mcKey;
}

void tcDebugSource::setKey(const QString& arKey)
{
    // "left arm" is stored as "left_arm"; the lookups compare keys exactly, so they need the
    // underscore form.
    QString lcKey = arKey;
    lcKey.replace(QLatin1Char(' '), QLatin1Char('_'));
    std::lock_guard<std::mutex> lcLock(registry().mcMutex);
    mcKey = lcKey;
}

QDebug tcDebugSource::debugStream(int anLevel) const
{
    const QByteArray lcPrefix = QStringLiteral("[%1 %2]").arg(mcName).arg(anLevel).toUtf8();
    QDebug lcStream = qDebug();
    // Streamed as a char pointer because QDebug puts quotes around a QString or QByteArray.
    lcStream << lcPrefix.constData();
    return lcStream;
}

void tcDebugSource::setSettingsProvider(tfSettingsProvider apProvider)
{
    // Affects only sources constructed afterwards, since the level is read in the constructor.
    registry().mpProvider.store(apProvider);
}

QList<QString> tcDebugSource::sourceNames()
{
    tcRegistry& lcReg = registry();
    std::lock_guard<std::mutex> lcLock(lcReg.mcMutex);
    // A name held by two sources appears twice.
    return lcReg.mcSources.keys();
}

QList<tcDebugSource*> tcDebugSource::sources(const QString& arName)
{
    tcRegistry& lcReg = registry();
    std::lock_guard<std::mutex> lcLock(lcReg.mcMutex);
    return lcReg.mcSources.values(arName);
}

int tcDebugSource::setDebugLevel(const QString& arName, const QString& arKey, int anLevel)
{
    tcRegistry& lcReg = registry();
    std::lock_guard<std::mutex> lcLock(lcReg.mcMutex);
    int lnCount = 0;
    // Entries with equal names lie next to each other, so the walk ends at the first different
    // name. It does not stop at a match, as several sources may have the same key.
    for (auto lcIt = lcReg.mcSources.constFind(arName); lcIt != lcReg.mcSources.cend() && lcIt.key() == arName; ++lcIt)
    {
        tcDebugSource* lpSource = lcIt.value();
        if (lpSource->mcKey == arKey)
        {
            // Not the virtual call: the source may be in the middle of its destruction in another thread.
            lpSource->mnDebugLevel.store(anLevel, std::memory_order_relaxed);
            ++lnCount;
        }
    }
    return lnCount;
}

int tcDebugSource::debugLevelOf(const QString& arName, const QString& arKey)
{
    tcRegistry& lcReg = registry();
    std::lock_guard<std::mutex> lcLock(lcReg.mcMutex);
    for (auto lcIt = lcReg.mcSources.constFind(arName); lcIt != lcReg.mcSources.cend() && lcIt.key() == arName; ++lcIt)
    {
        if (lcIt.value()->mcKey == arKey)
            return lcIt.value()->debugLevel();
    }
    return -1;
}

QList<QPair<QString, int>> tcDebugSource::sourceLevels(const QString& arName)
{
    tcRegistry& lcReg = registry();
    std::lock_guard<std::mutex> lcLock(lcReg.mcMutex);
    QList<QPair<QString, int>> lvLevels;
    for (auto lcIt = lcReg.mcSources.constFind(arName); lcIt != lcReg.mcSources.cend() && lcIt.key() == arName; ++lcIt)
        lvLevels.append(qMakePair(lcIt.value()->mcKey, lcIt.value()->debugLevel()));
    return lvLevels;
}
