/*
 * Defines the shared enums and ties them to Qt's type system. Two of them also have a table of
 * display names, which measDataTypeName() and tempCtrlTypeName() read. registerMetaTypes() has to
 * run before a queued connection looks one of the types up by name.
 */
#ifndef TNSYSTEM_H
#define TNSYSTEM_H

#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QString>

namespace tnSystem
{
    enum teMeasDataType : int
    {
        eRefractiveIndex = 0,
        eGroupIndex = 1
    };

    enum teTempCtrlType : int
    {
        eCuvetteTempCtrl = 0,
        eVialTempCtrl = 1,
        eWetCellTempCtrl = 2
    };

    enum teOTGMode : int
    {
        eOTGLive = 0,
        eOTGRecord = 1,
        eOTGPlayback = 2
    };

    // Registers the enumerations under "tnSystem::teMeasDataType", "tnSystem::teTempCtrlType" and "tnSystem::teOTGMode".
    void registerMetaTypes();
}

// Stands outside the namespace because the macro specialises a Qt template, which needs global
// scope.
Q_DECLARE_METATYPE(tnSystem::teMeasDataType)
Q_DECLARE_METATYPE(tnSystem::teTempCtrlType)
Q_DECLARE_METATYPE(tnSystem::teOTGMode)
Q_DECLARE_TYPEINFO(tnSystem::teMeasDataType, Q_MOVABLE_TYPE);
Q_DECLARE_TYPEINFO(tnSystem::teTempCtrlType, Q_MOVABLE_TYPE);

// Being const at namespace scope, the map exists once per source that includes this header. A new
// enumerator needs a row here, or its name comes back empty.
const QMap<tnSystem::teMeasDataType, QString> measDataTypeNameMap = {
    { tnSystem::eRefractiveIndex, QObject::tr("Refractive Index") },
    { tnSystem::eGroupIndex, QObject::tr("Group Index") },
};

const QMap<tnSystem::teTempCtrlType, QString> tempCtrlTypeNameMap = {
    { tnSystem::eCuvetteTempCtrl, QStringLiteral("Cuvette Temp Controller") },
    { tnSystem::eVialTempCtrl, QStringLiteral("Vial Temp Controller") },
    { tnSystem::eWetCellTempCtrl, QStringLiteral("Wet Cell Temp Controller") },
};

QString measDataTypeName(tnSystem::teMeasDataType aeType);
QString tempCtrlTypeName(tnSystem::teTempCtrlType aeType);

// "2018.8.2", or "2018.8.2 build 127" with the build number.
QString versionString(bool abWithBuild);

#endif // TNSYSTEM_H
