/*
 * Registers the tnSystem enums with Qt, looks up their display names and builds the version text
 * from the constants below.
 */
#include "tnSystem.h"

namespace
{
    const int cnVersionYear = 2018;
    const int cnVersionMonth = 8;
    const int cnVersionRelease = 2;
    const int cnVersionBuild = 127;
}

void tnSystem::registerMetaTypes()
{
    // Queued connections look types up by this exact text, so it keeps the qualified spelling.
    qRegisterMetaType<tnSystem::teMeasDataType>("tnSystem::teMeasDataType");
    qRegisterMetaType<tnSystem::teTempCtrlType>("tnSystem::teTempCtrlType");
    qRegisterMetaType<tnSystem::teOTGMode>("tnSystem::teOTGMode");
}

QString measDataTypeName(tnSystem::teMeasDataType aeType)
{
    // A value without a row in the map gives an empty string.
    return measDataTypeNameMap.value(aeType);
}

QString tempCtrlTypeName(tnSystem::teTempCtrlType aeType)
{
    return tempCtrlTypeNameMap.value(aeType);
}

QString versionString(bool abWithBuild)
{
    QString lcText = QStringLiteral("%1.%2.%3").arg(cnVersionYear).arg(cnVersionMonth).arg(cnVersionRelease);
    if (abWithBuild)
        lcText += QStringLiteral(" build %1").arg(cnVersionBuild);
    return lcText;
}
