/*
 * Puts a new file in place only after its content has been written, synced and checked under a
 * temporary name. write() runs these steps around two callbacks and renames at the end; when a
 * step fails, it removes the temporary file and leaves the target as it was. writePdf() wraps a
 * paint callback into such a write step and checks with isCompletePdf(), while
 * isCompleteWorkbook() has the form of a check for spreadsheets. The reason of a failure travels
 * through string pointers that may be null.
 */
#include "tcVerifiedFile.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QPdfWriter>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

#include "tcXlsxReader.h"
#include "tcXlsxSheet.h"
#include "utilities.h"

namespace
{
void setReason(QString* apReason, const QString& acText)
{
    if (apReason)
        *apReason = acText;
}

// A file that keeps the system's reason of its first failed write: QFile's own error text is
// lost on some paths (a write buffer flushed from inside a later write).
class tcReasonFile : public QFile
{
public:
    explicit tcReasonFile(const QString& acPath) : QFile(acPath) {}

    bool flushKeepingReason()
    {
        // Successful calls do not reset errno, so an old value would otherwise be recorded as this
        // failure's reason.
        errno = 0;
        const bool lbFlushed = flush();
        noteFailure(lbFlushed);
        return lbFlushed;
    }
    QString reason() const { return mnErrno != 0 ? systemErrorText(quint32(mnErrno)).trimmed() : errorString(); }

protected:
    qint64 writeData(const char* apData, qint64 anLength) override
    {
        errno = 0;
        const qint64 lnWritten = QFile::writeData(apData, anLength);
        // A short write counts as a failure too, not only a result of -1.
        noteFailure(lnWritten == anLength);
        return lnWritten;
    }

private:
    void noteFailure(bool abOk)
    {
        // The first reason is kept, as later failures may only follow from it. If errno was 0,
        // mnErrno stays 0 and reason() falls back to QFile's text.
        if (!abOk && mnErrno == 0)
            mnErrno = errno;
    }
    int mnErrno = 0;
};

// The written data on the disk itself: a network or full file system may report its error
// only here.
bool syncToDisk(const QString& acPath, QString* apReason)
{
    // A read-only handle is enough: fsync flushes the file's data, whichever handle wrote it.
    QFile lcFile(acPath);
    if (!lcFile.open(QIODevice::ReadOnly))
    {
        setReason(apReason, lcFile.errorString());
        return false;
    }
    if (::fsync(lcFile.handle()) != 0)
    {
        setReason(apReason, systemErrorText(quint32(errno)));
        return false;
    }
    return true;
}
} // namespace

bool tcVerifiedFile::write(const QString& acPath, const tfWrite& afWrite, const tfCheck& afCheck, QString* apReason)
{
    // std::rename cannot cross file systems, so the temporary name has to lie on the same one as
    // the target.
    const QString lcTemp = temporaryFileName(acPath);
    QString lcReason;
    // Only a regular file is ever replaced (never a device or a folder of that name).
    const QFileInfo lcTarget(acPath);
    if (lcTarget.exists() && !lcTarget.isFile())
    {
        setReason(apReason, tr("\"%1\" is not a regular file").arg(acPath));
        qWarning().noquote() << "tcVerifiedFile::write:" << acPath << "is not a regular file";
        return false;
    }
    // Removes what an interrupted earlier attempt may have left under this name.
    QFile::remove(lcTemp);
    // The order matters: each step runs only if the one before succeeded, so the check sees a file
    // already synced. An empty afCheck skips the check.
    bool lbOk = afWrite(lcTemp, &lcReason) && syncToDisk(lcTemp, &lcReason) && (!afCheck || afCheck(lcTemp, &lcReason));
    // std::rename replaces an existing target in one step, whereas QFile::rename refuses when the
    // target exists.
    if (lbOk && std::rename(QFile::encodeName(lcTemp).constData(), QFile::encodeName(acPath).constData()) != 0)
    {
        lcReason = systemErrorText(quint32(errno));
        lbOk = false;
    }
    if (!lbOk)
    {
        if (lcReason.isEmpty())
            lcReason = tr("the file could not be written");
        qWarning().noquote() << "tcVerifiedFile::write:" << acPath << "not written:" << lcReason;
        QFile::remove(lcTemp);
        // The caller's text is touched only on failure, so a caller that reuses its string must
        // clear it first.
        setReason(apReason, lcReason);
    }
    return lbOk;
}

bool tcVerifiedFile::writePdf(const QString& acPath, const tfPaint& afPaint, QString* apReason)
{
    const tfWrite lfWrite = [&afPaint](const QString& acTemp, QString* apWhy) {
        tcReasonFile lcFile(acTemp);
        if (!lcFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
        {
            setReason(apWhy, lcFile.errorString());
            return false;
        }
        // The inner block destroys the writer before the file is flushed and judged, so nothing of
        // it can be written afterwards.
        bool lbPainted = false;
        {
            QPdfWriter lcWriter(&lcFile);
            lbPainted = afPaint(lcWriter);
        }
        // The PDF engine does not look at its device's write errors: the file does.
        const bool lbFlushed = lcFile.error() == QFileDevice::NoError && lcFile.flushKeepingReason();
        // Fetched before close(), which can reset the file's error text.
        const QString lcError = lcFile.reason();
        lcFile.close();
        // close() can fail on its own after a good flush; then the reason comes from the file,
        // else from the text saved above.
        if (!lbFlushed || lcFile.error() != QFileDevice::NoError)
        {
            setReason(apWhy, lbFlushed ? lcFile.errorString() : lcError);
            return false;
        }
        // Write errors were handled first, so a painting that failed because of a full disk is
        // reported as that and not as a layout problem.
        if (!lbPainted)
            setReason(apWhy, tr("the report could not be laid out"));
        return lbPainted;
    };
    return write(acPath, lfWrite, &tcVerifiedFile::isCompletePdf, apReason);
}

// The offset after the last "startxref" of a PDF's end, when the file ends there with only
// white space and "%%EOF" after the number; -1 otherwise.
qint64 tcVerifiedFile::crossReferenceOffset(const QByteArray& acTail)
{
    const QByteArray lcKey("startxref");
    // The last occurrence counts, since a PDF with appended updates holds several.
    const int lnKey = acTail.lastIndexOf(lcKey);
    if (lnKey < 0)
        return -1;
    // simplified() turns line breaks into single spaces: "\n51234\n%%EOF\n" becomes "51234 %%EOF",
    // two parts, and the result is 51234.
    const QList<QByteArray> lvRest = acTail.mid(lnKey + lcKey.size()).simplified().split(' ');
    if (lvRest.size() != 2 || lvRest.at(1) != "%%EOF")
        return -1;
    bool lbNumber = false;
    const qint64 lnOffset = lvRest.at(0).toLongLong(&lbNumber);
    return lbNumber && lnOffset >= 0 ? lnOffset : -1;
}

bool tcVerifiedFile::isCompletePdf(const QString& acPath, QString* apReason)
{
    QFile lcFile(acPath);
    if (!lcFile.open(QIODevice::ReadOnly))
    {
        setReason(apReason, lcFile.errorString());
        return false;
    }
    const qint64 lnSize = lcFile.size();
    // The end marker is looked for in the last 1024 bytes, or in the whole file when it is
    // shorter.
    const qint64 lnTail = qMin<qint64>(lnSize, 1024);
    QByteArray lcTail;
    if (lcFile.seek(lnSize - lnTail))
        lcTail = lcFile.read(lnTail);
    const qint64 lnXref = crossReferenceOffset(lcTail);
    bool lbXref = false;
    // The offset must leave room for four bytes within the file and point at the word "xref". In a
    // truncated file the end marker is missing or the offset leads elsewhere. A PDF with a
    // cross-reference stream instead of a table would also be refused.
    if (lnXref >= 0 && lnXref + 4 <= lnSize && lcFile.seek(lnXref))
        lbXref = lcFile.read(4) == "xref";
    if (!lbXref)
        setReason(apReason, tr("the PDF file is incomplete (%1 bytes written)").arg(lnSize));
    return lbXref;
}

bool tcVerifiedFile::isCompleteWorkbook(const QString& acPath, QString* apReason)
{
    tcXlsxReader lcReader;
    bool lbOk = lcReader.open(acPath);
    // Opening alone does not prove the sheets readable, so each is read in turn. The loop stops at
    // the first failure, which leaves that sheet's error in the reader for the message.
    for (int i = 0; lbOk && i < lcReader.sheetNames().size(); ++i)
    {
        tcXlsxSheet lcSheet;
        lbOk = lcReader.readSheet(i, &lcSheet);
    }
    if (!lbOk)
        setReason(apReason, tr("the workbook is incomplete (%1)").arg(lcReader.errorString()));
    return lbOk;
}
