/*
 * Shows a report in a read-only text view from which it can be saved, printed, searched or handed
 * on. The view's document is the content the actions work on: the setters fill or replace it, and
 * saving, PDF output and printing read it from there. The buttons reach their handlers through
 * Qt's connection by name, so the object names given while the form is built are part of the
 * wiring. saveAs and savePdf log a failure and return false, and the click handlers turn that into
 * a message box.
 */
#include "tcReportForm.h"

#include "tcFindDialog.h"
#include "tcTextReport.h"
#include "tcVerifiedFile.h"
#include "tnFonts.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileDialog>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSpacerItem>
#include <QStandardPaths>
#include <QTextCodec>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextStream>
#include <QVariant>

tcReportForm::tcReportForm(QWidget* apParent)
    : QDialog(apParent)
    , mcFileName(QString("%1/report.txt").arg(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)))
{
    buildForm();
    mpFindDialog = new tcFindDialog(this);
    // Connects child objects to slots named on_<object name>_<signal>, so it has to run after
    // buildForm has created and named the buttons.
    QMetaObject::connectSlotsByName(this);
    mpSavePDF->hide();
    mpSendTo->hide();
}

tcReportForm::~tcReportForm() = default;

// The name must match the handler's: "mpPrint" is what leads a click to on_mpPrint_clicked.
// Renaming one without the other leaves the button without effect.
QPushButton* tcReportForm::addButton(const char* apName, const QString& arText)
{
    auto* lpButton = new QPushButton(arText, this);
    lpButton->setObjectName(QString::fromLatin1(apName));
    // Keeps Return from clicking a button merely because it has the focus.
    lpButton->setAutoDefault(false);
    return lpButton;
}

void tcReportForm::buildForm()
{
    setObjectName("tcReportFormClass");
    setWindowTitle("UMB Report");
    resize(850, 640);

    mpTextEdit = new QTextEdit(this);
    mpTextEdit->setObjectName("mpTextEdit");
    mpTextEdit->setReadOnly(true);
    mpTextEdit->setFont(tnFonts::fixedPitchFont(QStringLiteral("Courier New")));
    mpTextEdit->setFrameShape(QFrame::Box);
    mpTextEdit->setFrameShadow(QFrame::Plain);

    mpSaveTo = addButton("mpSaveTo", tr("Save As..."));
    mpSavePDF = addButton("mpSavePDF", tr("Save PDF..."));
    mpPrint = addButton("mpPrint", tr("Print..."));
    mpSendTo = addButton("mpSendTo", tr("Send..."));
    mpFind = addButton("mpFind", tr("Find..."));
    // An empty filler between the two groups of buttons; it takes the spare width and so pushes
    // Clear and Close to the right edge.
    mpButtonWidget = new QWidget(this);
    mpButtonWidget->setObjectName("mpButtonWidget");
    auto* lpSpacerLayout = new QHBoxLayout(mpButtonWidget);
    lpSpacerLayout->setContentsMargins(0, 0, 0, 0);
    lpSpacerLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    mpClear = addButton("mpClear", tr("Clear"));
    mpDismiss = addButton("mpDismiss", tr("Close"));

    auto* lpLayout = new QGridLayout(this);
    lpLayout->setSpacing(6);
    lpLayout->setContentsMargins(11, 11, 11, 11);
    // The order here is the column order. The text view spans as many columns as the list has
    // entries, and the filler's column is looked up, so a button can be added here without
    // changing other numbers.
    const QList<QWidget*> lvRow = { mpSaveTo, mpSavePDF, mpPrint, mpSendTo, mpFind, mpButtonWidget, mpClear, mpDismiss };
    lpLayout->addWidget(mpTextEdit, 0, 0, 1, lvRow.size());
    for (int i = 0; i < lvRow.size(); ++i)
        lpLayout->addWidget(lvRow.at(i), 1, i);
    lpLayout->setColumnStretch(lvRow.indexOf(mpButtonWidget), 1);
}

void tcReportForm::SetText(const QString& arText)
{
    mpTextEdit->setPlainText(arText);
}

void tcReportForm::AddText(const QString& arText)
{
    // Starts a new paragraph. Unlike SetText, append lets Qt treat a text that looks like HTML as
    // rich text.
    mpTextEdit->append(arText);
}

void tcReportForm::SetDocument(QTextDocument* apDocument)
{
    // The view does not take ownership, so the caller must keep the document alive while it is
    // shown. The view's previous document is deleted if the view was its parent.
    mpTextEdit->setDocument(apDocument);
    setWindowTitle(mpTextEdit->documentTitle());
}

void tcReportForm::SetTitle(const QString& arText)
{
    // Both values go into one arg call, so a "%1" inside the application name or the title is left
    // as it is.
    setWindowTitle(QString("%1: %2").arg(QCoreApplication::applicationName(), arText));
}

void tcReportForm::ShowSendButton(bool abShow)
{
    // The constructor hides the button, so a caller that handles sendToClicked has to show it.
    mpSendTo->setVisible(abShow);
}

QString tcReportForm::text() const
{
    return mpTextEdit->toPlainText();
}

bool tcReportForm::saveAs(const QString& arFileName)
{
    QFile lcFile(arFileName);
    bool lbOk = lcFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
    if (lbOk)
    {
        QTextStream lcOut(&lcFile);
        // Set before the first write; otherwise the text would go out in the codec of the system
        // locale.
        lcOut.setCodec(QTextCodec::codecForName("UTF-8"));
        lcOut << mpTextEdit->toPlainText();
        lcOut.flush();
        // Both the stream and the file buffer their data. Flushing both before judging the result
        // lets an error such as a full disk show up here instead of at closing, when nobody would
        // see it.
        lbOk = lcOut.status() == QTextStream::Ok && lcFile.flush() && lcFile.error() == QFileDevice::NoError;
    }
    if (!lbOk)
        qWarning().noquote() << "tcReportForm::saveAs" << ":" << arFileName << lcFile.errorString();
    return lbOk;
}

bool tcReportForm::savePdf(const QString& arFileName, QString* apReason)
{
    QTextDocument* lpDocument = mpTextEdit->document();
    const bool lbSaved = tcVerifiedFile::writePdf(
        arFileName,
        [lpDocument](QPdfWriter& arWriter) {
            // The resolution of a high-resolution printer.
            arWriter.setResolution(1200);
            // Printing to the writer returns no result, so the function can only answer true;
            // whether the file was written is known from writePdf's own return value.
            lpDocument->print(&arWriter);
            return true;
        },
        apReason);
    if (!lbSaved)
        qWarning().noquote() << "tcReportForm::savePdf" << ":" << arFileName << "was not written";
    return lbSaved;
}

void tcReportForm::warnSaveFailed(const QString& arFileName, const QString& arReason)
{
    QString lcText = tr("Error Saving to %1").arg(arFileName);
    // The reason gets a line of its own, and is left out when the caller has none, as after
    // saveAs.
    if (!arReason.isEmpty())
        lcText += QLatin1Char('\n') + tr("Reason: %1").arg(arReason.trimmed());
    QMessageBox::warning(this, windowTitle(), lcText, QMessageBox::Ok);
}

void tcReportForm::on_mpSaveTo_clicked()
{
    const QString lcName = QFileDialog::getSaveFileName(this, tr("Save Report"), mcFileName, tr("Text files (*.txt)"));
    // An empty name means the operator cancelled, which is no error.
    if (lcName.isEmpty())
        return;
    if (!saveAs(lcName))
        warnSaveFailed(lcName);
}

// The document's title (or "report") as the file name, in the document's own folder when it
// names one.
QString tcReportForm::proposedPdfName() const
{
    QTextDocument* lpDocument = mpTextEdit->document();
    QString lcTitle = lpDocument->metaInformation(QTextDocument::DocumentTitle);
    if (lcTitle.isEmpty())
        lcTitle = "report";
    QString lcName = lcTitle + ".pdf";
    // A dynamic property that whoever made the document may have set; unset, it reads as an empty
    // string. Title "Lens 7" with folder "/data" gives "/data/Lens 7.pdf"; with neither, the
    // proposal is "report.pdf".
    const QString lcFolder = lpDocument->property("file_path").toString();
    if (!lcFolder.isEmpty())
        lcName = lcFolder + "/" + lcName;
    return lcName;
}

void tcReportForm::on_mpSavePDF_clicked()
{
    const QString lcName = QFileDialog::getSaveFileName(this, tr("Save Report as PDF"), proposedPdfName(),
                                                        tr("PDF files (*.pdf)"));
    if (lcName.isEmpty())
        return;
    QString lcReason;
    if (!savePdf(lcName, &lcReason))
        warnSaveFailed(lcName, lcReason);
}

void tcReportForm::on_mpPrint_clicked()
{
    QPrinter lcPrinter(QPrinter::ScreenResolution);
    QPrintDialog lcDialog(&lcPrinter, this);
    if (lcDialog.exec() != QDialog::Accepted)
        return;
    mpTextEdit->document()->print(&lcPrinter);
    // print returns nothing, so the printer's state is the only sign of failure here.
    if (lcPrinter.printerState() == QPrinter::Error)
    {
        // An output file name is set when printing goes to a file; the message then names that
        // file, otherwise the printer.
        const QString lcTarget = lcPrinter.outputFileName().isEmpty() ? lcPrinter.printerName() : lcPrinter.outputFileName();
        qWarning().noquote() << "tcReportForm::on_mpPrint_clicked" << ":" << lcTarget << "printing failed";
        QMessageBox::warning(this, windowTitle(), tr("Error Printing to %1").arg(lcTarget), QMessageBox::Ok);
    }
}

void tcReportForm::on_mpFind_clicked()
{
    // Text selected in the view becomes the proposed search text.
    mpFindDialog->showFor(mpTextEdit, mpTextEdit->textCursor().selectedText());
}

void tcReportForm::on_mpSendTo_clicked()
{
    // The form sends nothing itself; it hands the plain text to whoever is connected to the
    // signal.
    emit sendToClicked(mpTextEdit->document()->toPlainText());
}

void tcReportForm::on_mpClear_clicked()
{
    // Empties the document itself, so one given through SetDocument loses its content for its
    // owner too.
    mpTextEdit->clear();
}

void tcReportForm::on_mpDismiss_clicked()
{
    close();
}

void tcReportForm::installAsTextReport()
{
    // A new form is built for each report, so no text carries over from the last one. It can live
    // on the stack because exec returns only once the operator has closed it.
    tcTextReport::setViewer([](QWidget* apParent, const QString& arTitle, const QString& arText) {
        tcReportForm lcReport(apParent);
        lcReport.SetTitle(arTitle);
        lcReport.SetText(arText);
        lcReport.exec();
    });
}
