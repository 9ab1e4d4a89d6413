// Feeds arbitrary bytes to the workbook reader as an .xlsx file and reads every sheet.
#include <QByteArray>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

#include "tcXlsxReader.h"

namespace
{
// Swallows Qt's log output, so warnings about malformed workbooks do not flood the fuzzer's own
// output.
void quiet(QtMsgType, const QMessageLogContext&, const QString&)
{
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler(quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* apData, size_t anSize)
{
    tcXlsxReader lcReader;
    // The 8 MiB limit is set before the data is opened.
    lcReader.setMaxPartSize(8 * 1024 * 1024);
    if (!lcReader.openData(QByteArray(reinterpret_cast<const char*>(apData), int(anSize))))
        return 0;
    // At most 16 sheets are read per input, which bounds the time one run takes.
    const int lnSheets = qMin(lcReader.sheetNames().size(), 16);
    for (int i = 0; i < lnSheets; ++i)
    {
        // A fresh sheet per pass keeps one sheet's cells out of the next.
        tcXlsxSheet lcSheet;
        if (lcReader.readSheet(i, &lcSheet))
            (void)lcSheet.cell(lcSheet.lastRow(), lcSheet.lastColumn());
    }
    return 0;
}
