// A small file system of the test's own, mounted on a folder of its temporary folder inside
// the private mount namespace that tests/support/run-in-mountns.sh gives the test binary:
// the disk that fills up, and the folder that even root cannot write (mounted read-only).
// Nothing of it is seen outside the namespace, and it goes with the namespace.
#ifndef TCSCRATCHVOLUME_H
#define TCSCRATCHVOLUME_H

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

// Skips the running test, with the reason, where no scratch volume can be mounted.
#define QUOR_SKIP_WITHOUT_SCRATCH_VOLUMES()                                                         \
    do                                                                                              \
    {                                                                                               \
        const QString lcNoVolumes = tcScratchVolume::unavailableReason();                           \
        if (!lcNoVolumes.isEmpty())                                                                 \
            GTEST_SKIP() << lcNoVolumes.toStdString();                                              \
    } while (false)

class tcScratchVolume
{
public:
    // Empty when scratch volumes can be mounted here; else why not (the test skips).
    static QString unavailableReason()
    {
        if (qEnvironmentVariableIsEmpty("QUOR_PRIVATE_MOUNTS"))
            return QStringLiteral("not run in a private mount namespace (tests/support/run-in-mountns.sh)");
        if (geteuid() != 0)
            return QStringLiteral("mounting needs root");
        return QString();
    }

    ~tcScratchVolume()
    {
        if (!mcFolder.isEmpty())
            ::umount2(QFile::encodeName(mcFolder).constData(), MNT_DETACH);
    }

    // A new file system of anBytes (rounded up to pages) on the folder, made when missing.
    bool mount(const QString& acFolder, qint64 anBytes)
    {
        QDir().mkpath(acFolder);
        const QByteArray lcOptions = "size=" + QByteArray::number(anBytes) + ",mode=0755";
        if (::mount("tmpfs", QFile::encodeName(acFolder).constData(), "tmpfs", 0, lcOptions.constData()) != 0)
            return fail("mount");
        mcFolder = acFolder;
        return true;
    }

    // Read-only (or writable again): writes fail with "Read-only file system", also as root.
    bool setReadOnly(bool abReadOnly)
    {
        const unsigned long lnFlags = MS_REMOUNT | (abReadOnly ? MS_RDONLY : 0UL);
        if (::mount("tmpfs", QFile::encodeName(mcFolder).constData(), "tmpfs", lnFlags, nullptr) != 0)
            return fail("remount");
        return true;
    }

    // Fills the volume with a file of zeros until at most anBytes stay free.
    bool fillLeaving(qint64 anBytes)
    {
        QFile lcFill(mcFolder + QStringLiteral("/.fill"));
        if (!lcFill.open(QIODevice::WriteOnly | QIODevice::Append))
            return fail("fill");
        const QByteArray lcBlock(4096, '\0');
        while (freeBytes() > anBytes)
        {
            const qint64 lnChunk = qMin<qint64>(lcBlock.size(), freeBytes() - anBytes);
            if (lcFill.write(lcBlock.constData(), lnChunk) != lnChunk || !lcFill.flush())
                break;
        }
        return freeBytes() <= anBytes;
    }

    // Room again: the filling file goes.
    bool unfill() { return QFile::remove(mcFolder + QStringLiteral("/.fill")); }

    qint64 freeBytes() const
    {
        struct statvfs lcStat;
        if (::statvfs(QFile::encodeName(mcFolder).constData(), &lcStat) != 0)
            return -1;
        return qint64(lcStat.f_bavail) * qint64(lcStat.f_frsize);
    }

    QString folder() const { return mcFolder; }
    QString error() const { return mcError; }

private:
    bool fail(const char* apWhat)
    {
        mcError = QStringLiteral("%1 %2: %3").arg(QLatin1String(apWhat), mcFolder, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }

    QString mcFolder;
    QString mcError;
};

#endif // TCSCRATCHVOLUME_H
