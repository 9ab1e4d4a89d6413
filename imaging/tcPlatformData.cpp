#include "tcPlatformData.h"

#include <cstdlib>

tcPlatformData::tcPlatformData()
    : QObject(nullptr)
    , tcDebugSource("platform")
{
}

tcPlatformData *tcPlatformData::instance()
{
    static tcPlatformData scInstance;
    return &scInstance;
}

void tcPlatformData::loadSettings(tpSettings apSettings)
{
    if (!apSettings)
        apSettings = getSettings();
    const QString lcMappingFile = apSettings->value(QStringLiteral("xyMappingFile")).toString();
    tpSettings lpMapping = lcMappingFile.isEmpty() ? getSettings() : getSettings(lcMappingFile);
    mbAxesSwapped = std::abs(lpMapping->value(QStringLiteral("hAxis"), 1).toInt()) != 1;
}
