#ifndef TCVERIFIEDFILE_H
#define TCVERIFIEDFILE_H

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <functional>

class QPdfWriter;

/// Writes a report file so that it is either complete under its name or not there at all:
/// the content goes to the temporary name beside it (temporaryFileName), is flushed to the
/// disk and checked, and only then takes the final name, replacing a file of that name. A
/// full disk, a write error or a check that fails leave the final name as it was and remove
/// the temporary file; the reason is given for the operator.
class tcVerifiedFile
{
    Q_DECLARE_TR_FUNCTIONS(tcVerifiedFile)
public:
    /// Writes the content into the temporary path; false, with the reason, when that failed.
    using tfWrite = std::function<bool(const QString& acTemporaryPath, QString* apReason)>;
    /// Checks the written temporary file; false, with the reason, when it is not complete.
    using tfCheck = std::function<bool(const QString& acTemporaryPath, QString* apReason)>;
    /// Paints the document onto the writer (its page size and resolution are the painter's).
    using tfPaint = std::function<bool(QPdfWriter& arWriter)>;

    static bool write(const QString& acPath, const tfWrite& afWrite, const tfCheck& afCheck, QString* apReason);

    /// A PDF painted onto a writer on the temporary file and checked with isCompletePdf.
    static bool writePdf(const QString& acPath, const tfPaint& afPaint, QString* apReason);
    /// True when the file ends as a complete PDF does: "startxref" with the offset of a
    /// cross-reference inside the file, then "%%EOF".
    static bool isCompletePdf(const QString& acPath, QString* apReason);
    /// The cross-reference offset a PDF's last bytes name; -1 when they do not end as a PDF does.
    static qint64 crossReferenceOffset(const QByteArray& acTail);
    /// True when the workbook opens and every sheet of it reads.
    static bool isCompleteWorkbook(const QString& acPath, QString* apReason);
};

#endif // TCVERIFIEDFILE_H
