/*
 * Builds the report as HTML and paints it page by page into a PDF. write() stores the request,
 * composes the body and hands tcVerifiedFile a callback, which gets the QPdfWriter, sets it up and
 * runs printDocument(). The body and the page header both read the request through mpRequest, so
 * it must be set before either is built. The lots' statistics are printed as they stand and are
 * not recomputed here.
 */
#include "tcFileIOPdf.h"

#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>

#include <memory>

#include "tcLotData.h"
#include "tcRecordData.h"
#include "tcVerifiedFile.h"
#include "tcWorkRequest.h"

namespace
{
// Names and comments are free text: without this a "<" or "&" in them would be read as markup.
// "a<b" becomes "a&lt;b".
QString esc(const QString& acText)
{
    return acText.toHtmlEscaped();
}

QString g6(float anValue)
{
    return QString("%1").arg(double(anValue), 0, 'g', 6);
}

QString orNA(const QString& acText)
{
    return acText.isEmpty() ? QStringLiteral("N/A") : acText;
}

const char* const cpSmall = "<td><span style=\"font-size: 10px;\">%1</span></td>";
const char* const cpLine = "________________________________________";

// Every cell of a record row has the same font size, so a page break can never fall between
// the lines of one cell and not another's.
QString recordRow(const tcRecordData& arRecord)
{
    // Each cell is filled by its own arg() call and then appended, so a "%1" typed into a comment
    // is not taken for a placeholder by a later call.
    QString lcRow = "<tr>";
    lcRow += QString(cpSmall).arg(esc(arRecord.text("Lens No.")));
    lcRow += QString(cpSmall).arg(esc(arRecord.numberText("Lens RI")));
    lcRow += QString(cpSmall).arg(esc(arRecord.text("Date/Time")));
    lcRow += QString(cpSmall).arg(esc(arRecord.text("Comment")));
    return lcRow + "</tr>";
}

// A lot without records still gets its table, with no record rows between the heading and the
// statistics.
QString lotTable(const tcLotKey& acKey, const tcLotData& arLot)
{
    const QString lcNA = "<span style=\"font-size: 10px;\">N/A</span>";
    QString lcHtml = "<table cellspacing=0 cellpadding=10>";
    lcHtml += QString("<tr><th>LENS ID</th><th>LOT %1</th><th>Test Time</th><th>Comment</th></tr>").arg(esc(acKey.first));
    for (const tcRecordData* lpRecord : arLot.records())
        lcHtml += recordRow(*lpRecord);
    // The values are those of the last updateStatistics(); records appended after it appear as
    // rows but do not count here.
    lcHtml += QString("<tr><th>Avg</th><th>%1</th>").arg(g6(arLot.mean()));
    lcHtml += QString("<th>Lens Material</th><td>%1</td></tr>").arg(esc(arLot.lensType()));
    lcHtml += QString("<tr><th>Std</th><td>%1</td>").arg(g6(arLot.std()));
    lcHtml += QString("<th>Data Type</th><td>%1</td></tr>").arg(esc(acKey.second));
    // arg() replaces every occurrence of %2, so both filler cells read N/A and the row keeps the
    // table's four columns.
    lcHtml += QString("<tr><th>Max</th><td>%1</td><td>%2</td><td>%2</td></tr>").arg(g6(arLot.max()), lcNA);
    lcHtml += QString("<tr><th>Min</th><td>%1</td><td>%2</td><td>%2</td></tr>").arg(g6(arLot.min()), lcNA);
    return lcHtml + "</table><br><br>";
}

// The report is generated now: its time is that of writing, not of the last run's start.
QString summaryTable(const tcWorkRequest& arRequest)
{
    QString lcHtml = "<table cellspacing=0 cellpadding=10>";
    lcHtml += QString("<tr><th>Operator</th><td>%1</td></tr>").arg(esc(orNA(arRequest.operatorsString())));
    lcHtml += QString("<tr><th>Instrument ID</th><td>%1</td></tr>").arg(esc(orNA(arRequest.instrumentId())));
    lcHtml += QString("<tr><th>Calibration Due Date</th><td>%1</td></tr>").arg(esc(orNA(arRequest.reportCalibrationDate())));
    lcHtml += QString("<tr><th>Report Generated</th><td>%1</td></tr>").arg(esc(tcWorkRequest::timeText(QDateTime::currentDateTime())));
    return lcHtml + "</table><br><br>";
}

QString signatureBlock(const tcWorkRequest& arRequest)
{
    const QString lcDate = QString("<tr><td style=\"text-align:left;\">Date</td><td>%1</td></tr>").arg(cpLine);
    QString lcHtml = "<p><span style=\"font-size: 10px; text-align:left;\"><table border=\"0\">";
    for (const QString& lcOperator : arRequest.operators())
    {
        // The two-argument arg() fills both places in one pass, so an operator name containing
        // "%1" or "%2" is printed as it is.
        lcHtml += QString("<tr><td style=\"text-align:left;\">Operator Signature</td><td>%1</td></tr><tr><td >[%2]</td></tr>")
                      .arg(cpLine, esc(lcOperator));
        lcHtml += lcDate + "<tr></tr>";
    }
    // The reviewer's part follows the loop, so it is printed once even when the request has no
    // operators.
    lcHtml += "<tr></tr>";
    lcHtml += QString("<tr><td style=\"text-align:left;\">Reviewer Signature</td><td>%1</td></tr>").arg(cpLine);
    lcHtml += "<tr><td>(for GxP only)</td></tr>" + lcDate;
    return lcHtml + "</table></span></p>";
}
} // namespace

tcFileIOPdf::tcFileIOPdf(QObject* apParent) : tcFileIO(apParent), mpRequest(nullptr)
{
}

tcFileIOPdf::~tcFileIOPdf() = default;

QString tcFileIOPdf::bodyHtml() const
{
    QString lcHtml = "<html><head>"
                     "<style>table {border-width:1px; border-style:solid; border-spacing:0px; border-color:black;}</style>"
                     "<style>th {font-size: 12px; text-align:center;}</style>"
                     "<style>td {font-size: 12px; text-align:center;}</style>"
                     "</head><body><br>";
    // The loop takes both iterators from this one map; it runs in ascending key order, which fixes
    // the order of the lot tables.
    const QMap<tcLotKey, tcLotData*> lvLots = mpRequest->lots();
    for (auto it = lvLots.cbegin(); it != lvLots.cend(); ++it)
        lcHtml += lotTable(it.key(), *it.value());
    lcHtml += summaryTable(*mpRequest);
    lcHtml += signatureBlock(*mpRequest);
    return lcHtml + "</body></html>";
}

QString tcFileIOPdf::pageHeader() const
{
    QString lcHtml = "<header>";
    lcHtml += QString("<p><span style=\"font-size: 16px; font-weight:bold;\">QUOR V%1 Report</span>")
                  .arg(esc(mpRequest->softwareVersion()));
    lcHtml += QString("<span style=\"font-size: 12px;  \">&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;WR# %1</span></p>")
                  .arg(esc(mpRequest->name()));
    lcHtml += "</header>";
    lcHtml += QString("<p><span style=\"font-size: 12px; \">%1</span></p>").arg(QDate::currentDate().toString("dd MMM yyyy"));
    return lcHtml;
}

QString tcFileIOPdf::pageFooter(int anPage) const
{
    return QString("<hr><div style=\"font-size: 10px; text-align:right \">Page %1</div>").arg(anPage);
}

bool tcFileIOPdf::write(const QString& acFileName, tcWorkRequest* apRequest)
{
    mcError.clear();
    if (!apRequest)
        return false;
    // Must come before bodyHtml(), which dereferences mpRequest without a check, as pageHeader()
    // does later from the callback. The callback may hold lcBody and lcCreator by reference
    // because writePdf() runs it before returning.
    mpRequest = apRequest;
    const QString lcBody = bodyHtml();
    const QString lcCreator = QString("QUOR v%1").arg(apRequest->softwareVersion());
    return tcVerifiedFile::writePdf(
        acFileName,
        [this, &lcBody, &lcCreator](QPdfWriter& arWriter) {
            // Resolution, paper and margins have to be set before printDocument() reads the paint
            // area and starts the painter. Letter at 96 dpi is 816 x 1056 pixels; margins of 10
            // mm, about 38 pixels each, leave roughly 740 x 980.
            arWriter.setResolution(cnResolution);
            arWriter.setPageSize(QPageSize(QPageSize::Letter));
            arWriter.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
            arWriter.setCreator(lcCreator);
            return printDocument(lcBody, &arWriter);
        },
        &mcError);
}

bool tcFileIOPdf::printDocument(const QString& acBodyHtml, QPdfWriter* apWriter)
{
    // Only the size is used: the painter's origin already lies at the corner inside the margins.
    const QRectF lcPage = apWriter->pageLayout().paintRectPixels(apWriter->resolution());
    auto lpHeader = std::make_unique<QTextDocument>();
    lpHeader->setPageSize(lcPage.size());
    lpHeader->setHtml(pageHeader());
    auto lpFooter = std::make_unique<QTextDocument>();
    lpFooter->setPageSize(lcPage.size());
    lpFooter->setHtml(pageFooter(1));
    // Both heights are measured once and reused for every page. Later footers differ only in the
    // page number, so the height for page 1 holds for them too.
    const int lnHeaderHeight = int(lpHeader->size().height());
    const int lnFooterHeight = int(lpFooter->size().height());

    QTextDocument lcBody;
    lcBody.setHtml(acBodyHtml);
    // The body is laid out in pages of exactly the height left between header and footer, so its
    // page breaks fall where the painting window below moves on. With 980 pixels, a header of 60
    // and a footer of 30, a body page is 890 high.
    const QSizeF lcBodyPage(lcPage.width(), lcPage.height() - lnHeaderHeight - lnFooterHeight);
    lcBody.setPageSize(lcBodyPage);
    const QRectF lcContent(QPointF(0, 0), lcBody.size());
    // The window on the body that the current page shows, in body coordinates.
    QRectF lcCurrent(QPointF(0, 0), lcBodyPage);

    QPainter lcPainter;
    if (!lcPainter.begin(apWriter))
        return false;
    int lnPage = 1;
    // The window moves down one body page per turn until it has left the content. A body 2000 high
    // with pages of 890 is painted from 0, 890 and 1780, which gives three pages.
    while (lcCurrent.intersects(lcContent))
    {
        lcPainter.resetTransform();
        lcPainter.translate(0, -lcCurrent.top() + lnHeaderHeight);
        // The rectangle also clips, which keeps text of the neighbouring pages out of the header
        // and footer areas.
        lcBody.drawContents(&lcPainter, lcCurrent);
        // Translations add up, so the body's shift must be undone before the header is drawn at
        // the top; the footer's shift then counts from there.
        lcPainter.resetTransform();
        lpHeader->drawContents(&lcPainter);
        lcPainter.translate(0, lnHeaderHeight + lcBodyPage.height());
        lpFooter->drawContents(&lcPainter);
        lcCurrent.translate(0, lcCurrent.height());
        // A new page is started only when content remains; otherwise the report would end with an
        // empty page. The footer gets its next number only after newPage() has succeeded.
        if (lcCurrent.intersects(lcContent))
        {
            if (!apWriter->newPage())
                return false;
            lpFooter->setHtml(pageFooter(++lnPage));
        }
    }
    return lcPainter.end();
}
