#ifndef TCDEMOWORKSPACE_H
#define TCDEMOWORKSPACE_H

#include <QPointF>
#include <QString>
#include <QStringList>
#include <QVector>

#include "tcScanGenerator.h"

// A workspace that lets the program run a refractive-index measurement without an
// instrument: a settings file with every device disabled (the stage's positions are then
// faked), a lens-type file, a cuvette-type file, an XY mapping file, work-request and data
// folders, and a gauge recording made by the scan generator from its lens model, to be
// played back in the gauge's place.
//
// Files are written only where none exists: the workspace is made on the first run and the
// user's changes are kept afterwards.
class tcDemoWorkspace
{
public:
    static const char* const cpLensType;
    static const char* const cpCuvetteType;
    // Scan counts of a run (the settings' numWait, numWait2, numAve, numBlock).
    static const int cnNumWait;
    static const int cnNumWait2;
    static const int cnNumAve;
    static const int cnNumBlock;
    // Extra scans at each position: the moves may let a few records pass unused.
    static const int cnSlack;

    explicit tcDemoWorkspace(const QString& arFolder);

    // $XDG_DATA_HOME/quor-demo, or ~/.local/share/quor-demo.
    static QString defaultFolder();

    // Makes the folders and writes the missing files. False with errorString() on failure.
    bool create();
    QString errorString() const { return msError; }
    // The files this call of create() wrote (empty when the workspace was complete).
    QStringList writtenFiles() const { return mvWritten; }

    QString folder() const { return msFolder; }
    QString settingsFile() const { return path("quor.ini"); }
    QString playbackFile() const { return path("demo.otg"); }
    QString lensFile() const { return path("lenses.ini"); }
    QString cuvetteFile() const { return path("cuvettes.ini"); }
    QString mappingFile() const { return path("xymapping.ini"); }
    QString workRequestFolder() const { return path("WorkRequests"); }
    QString dataFolder() const { return path("data"); }

    // The lens, saline and cuvette behind the recording, and the two measuring positions.
    static tcLensModel lensModel();
    static QPointF position1();
    static QPointF position2();
    // The saline gap's optical length at position 2 (mm): the playback XS.
    static double playbackXS();
    // The recording's records: lens scans at position 1, then saline scans at position 2.
    static QVector<tpDataOtg> recording();

private:
    QString path(const QString& arName) const { return msFolder + "/" + arName; }
    bool writeIfMissing(const QString& arPath, bool (tcDemoWorkspace::*afWrite)(const QString&));
    bool writeSettings(const QString& arPath);
    bool writeLensTypes(const QString& arPath);
    bool writeCuvetteTypes(const QString& arPath);
    bool writeMapping(const QString& arPath);
    bool writeRecording(const QString& arPath);

    QString msFolder;
    QString msError;
    QStringList mvWritten;
};

#endif // TCDEMOWORKSPACE_H
