#include "tcFileIOExcel.h"

#include <QDebug>

#include "tcXlsxReader.h"

tcFileIOExcel::tcFileIOExcel(QObject* apParent) : tcFileIO(apParent), mnRowCount(0)
{
}

tcFileIOExcel::~tcFileIOExcel() = default;

bool tcFileIOExcel::write(const QString& acFileName, tcWorkRequest* apRequest)
{
    Q_UNUSED(acFileName);
    Q_UNUSED(apRequest);
    return false;
}

bool tcFileIOExcel::read(const QString& acFileName)
{
    mnRowCount = 0;
    mvColumns.clear();
    mcReadError.clear();
    tcXlsxReader lcReader;
    if (!lcReader.open(acFileName))
    {
        mcReadError = lcReader.errorString();
        qWarning() << "tcFileIOExcel::read" << mcReadError;
        return false;
    }
    const QStringList lvNames = lcReader.sheetNames();
    for (int i = 0; i < lvNames.size(); ++i)
    {
        if (!lvNames.at(i).contains("Details") && !lvNames.at(i).contains("Datails"))
            continue;
        tcXlsxSheet lcSheet;
        if (!lcReader.readSheet(i, &lcSheet))
        {
            qWarning() << "tcFileIOExcel::read" << acFileName << "skips sheet" << lvNames.at(i) << lcReader.errorString();
            continue;
        }
        const int lnRows = qMax(0, lcSheet.lastRow() - 1);
        for (int j = 1; j <= lcSheet.lastColumn(); ++j)
        {
            auto it = mvColumns.find(lcSheet.cell(1, j));
            if (it == mvColumns.end())
                it = mvColumns.insert(lcSheet.cell(1, j), QStringList());
            while (it->size() < mnRowCount)
                it->append(QString());
            for (int r = 2; r <= lcSheet.lastRow(); ++r)
                it->append(lcSheet.cell(r, j));
        }
        mnRowCount += lnRows;
    }
    for (auto it = mvColumns.begin(); it != mvColumns.end(); ++it)
    {
        while (it->size() < mnRowCount)
            it->append(QString());
        QUOR_DEBUG(1) << "tcFileIOExcel::read" << it.key() << *it;
    }
    return !mvColumns.isEmpty();
}
