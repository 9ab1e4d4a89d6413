#ifndef TCREPORTFORM_H
#define TCREPORTFORM_H

#include <QDialog>
#include <QString>

class QPrinter;
class QPushButton;
class QTextDocument;
class QTextEdit;
class QWidget;
class tcFindDialog;

// A text report: a read-only, fixed-pitch text view that the operator can save as a text file,
// print, search (with its own find dialog) and clear. Device pages make one on the stack with a
// title and the text and run it with exec().
class tcReportForm : public QDialog
{
    Q_OBJECT
public:
    explicit tcReportForm(QWidget* apParent = nullptr);
    ~tcReportForm() override;

    /// Writes the plain text to the file, replacing it; false (with a warning) when the file
    /// cannot be opened or written.
    bool saveAs(const QString& arFileName);
    /// Prints the document as a PDF file, which is replaced only once the new one is complete;
    /// false (with a warning and the reason) when it cannot be written.
    bool savePdf(const QString& arFileName, QString* apReason = nullptr);

    QString text() const;
    QString defaultFileName() const { return mcFileName; }
    tcFindDialog* findDialog() const { return mpFindDialog; }

    // Makes this dialog the viewer of tcTextReport: each report is a modal tcReportForm.
    static void installAsTextReport();

public slots:
    void SetText(const QString& arText);
    void AddText(const QString& arText);
    void SetDocument(QTextDocument* apDocument);
    // Window title "<application name>: <title>".
    void SetTitle(const QString& arText);
    void ShowSendButton(bool abShow);

    void on_mpSaveTo_clicked();
    void on_mpSavePDF_clicked();
    void on_mpPrint_clicked();
    void on_mpFind_clicked();
    void on_mpSendTo_clicked();
    void on_mpClear_clicked();
    void on_mpDismiss_clicked();

signals:
    void sendToClicked(QString arText);

private:
    void buildForm();
    QPushButton* addButton(const char* apName, const QString& arText);
    QString proposedPdfName() const;
    void warnSaveFailed(const QString& arFileName, const QString& arReason = QString());

    // The form.
    QTextEdit* mpTextEdit;
    QPushButton* mpSaveTo;
    QPushButton* mpSavePDF;
    QPushButton* mpPrint;
    QPushButton* mpSendTo;
    QPushButton* mpFind;
    QWidget* mpButtonWidget;
    QPushButton* mpClear;
    QPushButton* mpDismiss;

    QString mcFileName;            ///< proposed when saving as text; never changes
    tcFindDialog* mpFindDialog;    ///< child of this dialog
};

#endif // TCREPORTFORM_H
