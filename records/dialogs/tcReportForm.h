#ifndef TCREPORTFORM_H
#define TCREPORTFORM_H

#include <QDialog>
#include <QString>

class QPlainTextEdit;

// A modal text report: a read-only text view with a button to save the text to a file.
// Made on the stack with a parent, run with exec().
class tcReportForm : public QDialog
{
    Q_OBJECT
public:
    explicit tcReportForm(QWidget* apParent = nullptr);
    ~tcReportForm() override;

    // Window title "<application name>: <title>".
    void SetTitle(const QString& arTitle);
    void SetText(const QString& arText);

    QString text() const;
    QString defaultFileName() const { return mcFileName; }

    // Makes this dialog the viewer of tcTextReport: each report is a modal tcReportForm.
    static void installAsTextReport();

private slots:
    void slot_save();

private:
    QPlainTextEdit* mpText;
    QString mcFileName;
};

#endif // TCREPORTFORM_H
