// Writes OTG record files from the scan model: engine_scangen <file> [seed] [lens scans] [saline scans]
// The committed fixture is: engine_scangen fixture.otg 7 1 1 (a lens scan, a saline scan, a moving scan).
#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

#include "tcScanGenerator.h"

int main(int argc, char** argv)
{
    QCoreApplication lcApp(argc, argv);
    const QStringList lcArgs = lcApp.arguments();
    if (lcArgs.size() < 2)
    {
        std::fprintf(stderr, "usage: engine_scangen <file> [seed] [lens scans] [saline scans]\n");
        return 2;
    }
    const uint32_t lnSeed = lcArgs.size() > 2 ? lcArgs[2].toUInt() : 7;
    const int lnLens = lcArgs.size() > 3 ? lcArgs[3].toInt() : 1;
    const int lnSaline = lcArgs.size() > 4 ? lcArgs[4].toInt() : 1;
    tcLensModel lcModel;
    lcModel.cuvette[0] = 3000.0;
    lcModel.sigma = 0.0003;
    tcScanGenerator lcGen(lcModel, lnSeed);
    QVector<tpDataOtg> lvRecords;
    for (int i = 0; i < lnLens; ++i)
        lvRecords.append(lcGen.lensScan(QPointF(10, 10), i));
    for (int i = 0; i < lnSaline; ++i)
        lvRecords.append(lcGen.salineScan(QPointF(14, 10), i));
    lvRecords.append(lcGen.movingScan());
    return tcScanGenerator::writeOtgFile(lcArgs[1], lvRecords) ? 0 : 1;
}
