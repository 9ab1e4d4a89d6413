#ifndef TCDEBUGSOURCE_H
#define TCDEBUGSOURCE_H

#include <QDebug>
#include <QList>
#include <QPair>
#include <QString>
#include <atomic>

#include "tcSettings.h"

// A named source of diagnostic messages with a level read from the settings
// ("<name>/debugLevel") and an entry in the process-wide registry.
class tcDebugSource
{
public:
    typedef tpSettings (*tfSettingsProvider)();

    explicit tcDebugSource(const char* apName);
    tcDebugSource();
    virtual void setDebugLevel(int anLevel);
    virtual ~tcDebugSource();

    int debugLevel() const { return mnDebugLevel.load(std::memory_order_relaxed); }
    QString name() const { return mcName; }
    QString key() const;
    void setKey(const QString& arKey);

    // True when a diagnostic statement of level anLevel is to be written.
    bool debugEnabled(int anLevel) const { return debugLevel() >= anLevel; }
    // A debug stream that starts with "[<name> <level>]".
    QDebug debugStream(int anLevel) const;

    static void setSettingsProvider(tfSettingsProvider apProvider);
    static QList<QString> sourceNames();
    static QList<tcDebugSource*> sources(const QString& arName);
    // Sets the level of every live source of that name and key, under the registry lock,
    // so a source destroyed in another thread is never touched. Returns how many were set.
    static int setDebugLevel(const QString& arName, const QString& arKey, int anLevel);
    // The level of the live source of that name and key, or -1 when there is none.
    static int debugLevelOf(const QString& arName, const QString& arKey);
    // Key and level of every live source of that name, newest first, read under the registry
    // lock (for lists that must not keep pointers to sources other threads may destroy).
    static QList<QPair<QString, int>> sourceLevels(const QString& arName);

private:
    void registerSource();

    QString mcName;
    QString mcKey;
    std::atomic<int> mnDebugLevel;
};

// Diagnostic statements of a debug source: QUOR_DEBUG(1) << "text";
#define QUOR_DEBUG(anLevel) \
    if (!this->debugEnabled(anLevel)) {} else this->debugStream(anLevel)
// The same for a source given by pointer or reference: QUOR_DEBUG_OF(src, 2) << ...
#define QUOR_DEBUG_OF(acSource, anLevel) \
    if (!(acSource).debugEnabled(anLevel)) {} else (acSource).debugStream(anLevel)

#endif // TCDEBUGSOURCE_H
