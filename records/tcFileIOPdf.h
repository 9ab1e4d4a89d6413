#ifndef TCFILEIOPDF_H
#define TCFILEIOPDF_H

#include <QString>

#include "tcFileIO.h"

class QPdfWriter;

/// The printable PDF report of a work request: a table per lot with its statistics, the
/// summary and the signature block, with a page header and a numbered footer on every page.
class tcFileIOPdf : public tcFileIO
{
    Q_OBJECT
public:
    /// Layout resolution (dots per inch): fixed, so the layout does not depend on the machine.
    static const int cnResolution = 96;

    explicit tcFileIOPdf(QObject* apParent = nullptr);
    ~tcFileIOPdf() override;

    /// Written under a temporary name, checked complete and then renamed; false when the file
    /// could not be written, with the reason in errorText().
    bool write(const QString& acFileName, tcWorkRequest* apRequest) override;
    QString errorText() const { return mcError; }
    QString bodyHtml() const;
    QString pageHeader() const;
    QString pageFooter(int anPage) const;
    /// Paints the body page by page between header and footer; false when painting fails.
    bool printDocument(const QString& acBodyHtml, QPdfWriter* apWriter);

private:
    tcWorkRequest* mpRequest;
    QString mcError;
};

#endif // TCFILEIOPDF_H
