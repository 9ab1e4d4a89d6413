/*
 * Builds a folder in which a measurement can be played back without devices. create() makes the
 * folders, then passes each file's path and writer to writeIfMissing(), which skips files already
 * there and lists the new ones. The lens model, the two positions and the scan counts are the
 * common source: the recording, the type files and the settings all draw on them, which keeps the
 * files consistent. A writer that fails leaves its reason in msError, and create() stops there.
 */
#include "tcDemoWorkspace.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include "tnSystem.h"

const char* const tcDemoWorkspace::cpLensType = "DemoLens";
const char* const tcDemoWorkspace::cpCuvetteType = "DemoCuvette";
// These counts go into the settings and also set the length of the recording, so changing one here
// changes both. A workspace already on disk keeps its old files; delete the recording and the
// settings together to renew them.
const int tcDemoWorkspace::cnNumWait = 60;
const int tcDemoWorkspace::cnNumWait2 = 12;
const int tcDemoWorkspace::cnNumAve = 6;
const int tcDemoWorkspace::cnNumBlock = 10;
const int tcDemoWorkspace::cnSlack = 6;

namespace
{
const uint32_t cnSeed = 2018;

// The stage's home (position 1) is the mapping file's x1, x2; position 2 lies 4 mm beside it.
const double cnHomeX = 12.0;
const double cnHomeY = 12.0;
const double cnOffCenterX = 16.0;
const double cnOffCenterY = 12.0;

bool finish(QSettings& arSettings, QString* apError)
{
    // QSettings holds values back and writes them later, so a failed write shows in status() only
    // after sync().
    arSettings.sync();
    if (arSettings.status() == QSettings::NoError)
        return true;
    *apError = QStringLiteral("cannot write %1").arg(arSettings.fileName());
    return false;
}
} // namespace

// Made absolute because the settings store full paths, which must not depend on the directory the
// program starts in. Cleaning also drops a trailing slash: "/tmp/demo/" becomes "/tmp/demo", to
// which path() adds its own.
tcDemoWorkspace::tcDemoWorkspace(const QString& arFolder) : msFolder(QDir::cleanPath(QDir(arFolder).absolutePath()))
{
}

QString tcDemoWorkspace::defaultFolder()
{
    // The generic location has no application name in it, so the result is the same before and
    // after an application object exists.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/quor-demo");
}

tcLensModel tcDemoWorkspace::lensModel()
{
    // Fields not set here keep the defaults of tcLensModel; ns, nl and d02 are read that way
    // further down. A change to the model reaches only files that are still missing, so an
    // existing recording, cuvette file and playback XS would then disagree with it.
    tcLensModel lcModel;
    lcModel.cuvette[0] = 3000.0; // gap at the cuvette's centre, micrometres
    lcModel.cuvette[1] = cnHomeX;
    lcModel.cuvette[2] = cnHomeY;
    lcModel.cuvette[3] = 2.0; // the gap grows 2 um per mm along x
    lcModel.sigma = 0.0001;   // 0.1 um repeatability of a peak position
    return lcModel;
}

QPointF tcDemoWorkspace::position1()
{
    return QPointF(cnHomeX, cnHomeY);
}

QPointF tcDemoWorkspace::position2()
{
    return QPointF(cnOffCenterX, cnOffCenterY);
}

double tcDemoWorkspace::playbackXS()
{
    const tcLensModel lcModel = lensModel();
    // Index times gap gives the optical length, and the division turns micrometres into
    // millimetres: a gap of 3008 um gives 3.008 times ns.
    return lcModel.ns * lcModel.gapUm(position2(), true) / 1000.0;
}

QVector<tpDataOtg> tcDemoWorkspace::recording()
{
    tcScanGenerator lcGen(lensModel(), cnSeed);
    QVector<tpDataOtg> lvRecords;
    // 60 + 6 * 10 + 6 = 126 lens scans.
    const int lnLens = cnNumWait + cnNumAve * cnNumBlock + cnSlack;
    for (int i = 0; i < lnLens; ++i)
        lvRecords.append(lcGen.lensScan(position1(), i));
    // 12 + 6 * 10 + 2 * 6 = 84 saline scans, with twice the slack, which makes 210 records in all.
    // They must follow the lens scans, as playback goes through the positions in that order.
    const int lnSaline = cnNumWait2 + cnNumAve * cnNumBlock + 2 * cnSlack;
    for (int i = 0; i < lnSaline; ++i)
        lvRecords.append(lcGen.salineScan(position2(), i));
    return lvRecords;
}

bool tcDemoWorkspace::create()
{
    msError.clear();
    mvWritten.clear();
    // mkpath() also succeeds for a folder that exists, so a second call passes through here
    // unchanged.
    for (const QString& lcDir : {msFolder, workRequestFolder(), dataFolder()})
    {
        if (!QDir().mkpath(lcDir))
        {
            msError = QStringLiteral("cannot create the folder %1").arg(lcDir);
            return false;
        }
    }
    // The chain stops at the first failure, and files written before it stay, so the next call
    // carries on from there. The settings come last, after the files they name.
    return writeIfMissing(lensFile(), &tcDemoWorkspace::writeLensTypes)
           && writeIfMissing(cuvetteFile(), &tcDemoWorkspace::writeCuvetteTypes)
           && writeIfMissing(mappingFile(), &tcDemoWorkspace::writeMapping)
           && writeIfMissing(playbackFile(), &tcDemoWorkspace::writeRecording)
           && writeIfMissing(settingsFile(), &tcDemoWorkspace::writeSettings);
}

bool tcDemoWorkspace::writeIfMissing(const QString& arPath, bool (tcDemoWorkspace::*afWrite)(const QString&))
{
    // Existence is the whole test; the content is not looked at, which is how the user's edits
    // survive.
    if (QFileInfo::exists(arPath))
        return true;
    if (!(this->*afWrite)(arPath))
        return false;
    mvWritten << arPath;
    return true;
}

bool tcDemoWorkspace::writeSettings(const QString& arPath)
{
    QSettings s(arPath, QSettings::IniFormat);
    s.setValue("configVersion", versionString(false));
    s.setValue("appMode", 0);
    s.setValue("startMaximized", false);
    s.setValue("WorkReqDir", workRequestFolder());
    s.setValue("LogDir", dataFolder());
    s.setValue("lensesFile", lensFile());
    s.setValue("curvettesFile", cuvetteFile());
    s.setValue("xyMappingFile", mappingFile());
    s.setValue("numWait", cnNumWait);
    s.setValue("numWait2", cnNumWait2);
    s.setValue("numAve", cnNumAve);
    s.setValue("numBlock", cnNumBlock);
    s.setValue("offCenterX", cnOffCenterX);
    s.setValue("offCenterY", cnOffCenterY);
    s.setValue("OPDTthreshold", 0.01);
    // Playback in the gauge's place: the beam stands at home, XS is the saline gap's.
    s.setValue("playbackFile", playbackFile());
    s.setValue("playbackXPos", cnHomeX);
    s.setValue("playbackYPos", cnHomeY);
    s.setValue("playbackXS", playbackXS());
    s.setValue("OTGLogGroup", true);
    s.setValue("FastPlayback", false);
    s.setValue("Loop", false);
    s.setValue("instrument/instrumentId", "DEMO");
    // No device is attached: every one is disabled, so nothing is tried and the stage's
    // arrivals are faked at the requested positions.
    s.setValue("otg/enabled", false);
    s.setValue("otg/channel", 1);
    s.beginWriteArray("otg/threshold");
    // Array indexes count from 0 here, but QSettings stores them from 1 and endArray() adds the
    // size, so the file holds threshold\1\offset and threshold\size=1.
    s.setArrayIndex(0);
    s.setValue("offset", 20.0);
    s.setValue("value", 200.0);
    s.endArray();
    s.setValue("xyCtlr/enabled", false);
    s.setValue("camera/enabled", false);
    s.setValue("camera/autoConnect", false);
    s.setValue("Lighting/enabled", false);
    s.setValue("csTempRec/enabled", false);
    for (const char* lpGroup : {"TempCtrlCuvette", "TempCtrlVial", "TempCtrlWetCell"})
        s.setValue(QStringLiteral("%1/enabled").arg(lpGroup), false);
    return finish(s, &msError);
}

bool tcDemoWorkspace::writeLensTypes(const QString& arPath)
{
    const tcLensModel lcModel = lensModel();
    QSettings s(arPath, QSettings::IniFormat);
    s.beginGroup(cpLensType);
    // The measured index is reported as it is: n = 0 + 1 * n.
    s.beginWriteArray("coeff");
    const double lvCoeff[4] = {0.0, 1.0, 0.0, 0.0};
    for (int i = 0; i < 4; ++i)
    {
        s.setArrayIndex(i);
        s.setValue("value", lvCoeff[i]);
    }
    s.endArray();
    s.setValue("diameterMM", 14.0);
    // The same index the recording is generated with, so the lens type matches the measured lens.
    s.setValue("refractiveIndex", lcModel.nl);
    s.endGroup();
    return finish(s, &msError);
}

bool tcDemoWorkspace::writeCuvetteTypes(const QString& arPath)
{
    const tcLensModel lcModel = lensModel();
    QSettings s(arPath, QSettings::IniFormat);
    s.beginGroup(cpCuvetteType);
    s.beginWriteArray("coeff");
    // The coefficients keep the model's order, since their position in the array is all that tells
    // them apart.
    for (int i = 0; i < lcModel.cuvette.size(); ++i)
    {
        s.setArrayIndex(i);
        s.setValue("value", lcModel.cuvette[i]);
    }
    s.endArray();
    s.setValue("d02", lcModel.d02);
    // The region the beam may measure in: both positions lie well inside.
    s.setValue("xstart", 2.0);
    s.setValue("ystart", 2.0);
    s.setValue("xstop", 22.0);
    s.setValue("ystop", 22.0);
    s.endGroup();
    return finish(s, &msError);
}

bool tcDemoWorkspace::writeMapping(const QString& arPath)
{
    QSettings s(arPath, QSettings::IniFormat);
    s.setValue("hAxis", 1);
    s.setValue("vAxis", 2);
    s.setValue("x1", cnHomeX);
    s.setValue("x2", cnHomeY);
    // Three camera pixels and the stage positions under them (about 91 pixels a millimetre).
    const double lvPairs[3][4] = {{100.0, 1100.0, 1.202435, 12.12435},
                                  {100.0, 100.0, 1.202435, 1.202435},
                                  {1100.0, 100.0, 12.12435, 1.202435}};
    // The first two points differ only in y and the last two only in x, each by 1000 pixels or
    // 10.921915 mm, so both axes get the same scale. Three points on one line could not fix a
    // mapping of the plane.
    s.beginWriteArray("CamOffsets");
    for (int i = 0; i < 3; ++i)
    {
        s.setArrayIndex(i);
        s.setValue("pixel_x", lvPairs[i][0]);
        s.setValue("pixel_y", lvPairs[i][1]);
        s.setValue("real_x", lvPairs[i][2]);
        s.setValue("real_y", lvPairs[i][3]);
    }
    s.endArray();
    return finish(s, &msError);
}

bool tcDemoWorkspace::writeRecording(const QString& arPath)
{
    // Written beside and renamed into place, so an interrupted run leaves no half file.
    const QString lcPart = arPath + ".part";
    // The rename runs only after a complete write. It matters because writeIfMissing() would take
    // a half-written recording for a finished one on the next run. QFile::rename() does not
    // overwrite, so the target must not exist yet.
    if (!tcScanGenerator::writeOtgFile(lcPart, recording()) || !QFile::rename(lcPart, arPath))
    {
        QFile::remove(lcPart);
        msError = QStringLiteral("cannot write %1").arg(arPath);
        return false;
    }
    return true;
}
