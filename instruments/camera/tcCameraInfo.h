#ifndef TCCAMERAINFO_H
#define TCCAMERAINFO_H

#include <QMetaType>
#include <QString>
#include <QVector>

// One entry of the camera list: the interface name ("cam0") and the serial text.
struct tcCameraInfo
{
    QString interfaceName;
    QString serialText;
};

Q_DECLARE_METATYPE(tcCameraInfo)
Q_DECLARE_METATYPE(QVector<tcCameraInfo>)

#endif // TCCAMERAINFO_H
