#include "tcPlatformData.h"

#include <cstdlib>

#include "tcCameraCalibration.h"
#include "tcXYCtrlInterface.h"

tcPlatformData::tcPlatformData()
    : QObject(nullptr)
    , tcDebugSource("platform")
    , mpCalibration(new tcCameraCalibration)
{
}

tcPlatformData::~tcPlatformData()
{
    delete mpCalibration;
}

QPointF tcPlatformData::mapToCamera(const QPointF &acStage) const
{
    return acStage * mnPixelsPerMm;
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
    tcXYCtrlInterface::setAxesSwapped(mbAxesSwapped);
}
