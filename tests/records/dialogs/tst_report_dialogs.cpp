// The text report dialog and its find dialog, offscreen: the form, saving as text and PDF,
// printing, and the search. Boxes and file dialogs are answered by the modal driver; saved
// files are read back byte for byte and with pdftotext.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextEdit>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "panelsTestSupport.h"
#include "readBackTools.h"
#include "tcFindDialog.h"
#include "tcReportForm.h"

namespace
{
const char* const cpReport =
    "Report of the cuvette controller\n"
    "SetTemp = 35.0\n"
    "report: Alarm = 0\n"
    "Reporting done; REPORT ends\n";

// The bytes of a file, read without Qt.
std::string fileBytes(const QString& arPath)
{
    std::ifstream lcIn(arPath.toStdString(), std::ios::binary);
    std::ostringstream lcOut;
    lcOut << lcIn.rdbuf();
    return lcOut.str();
}

QString pdfText(const QString& arPath)
{
    return runTool("pdftotext", { "-layout", arPath, "-" });
}

// Chooses the file in the next file dialog, as typed by the operator. A file that exists is
// taken without the dialog's own question whether to replace it (a box inside the handler).
tcModalDriver::tfHandler chooseFile(const QString& arPath)
{
    return [arPath](QWidget* apModal) {
        auto* lpDialog = qobject_cast<QFileDialog*>(apModal);
        if (!lpDialog)
            return;
        lpDialog->selectFile(arPath);
        lpDialog->findChild<QLineEdit*>("fileNameEdit")->setText(arPath);
        QMetaObject::invokeMethod(lpDialog, "done", Q_ARG(int, QDialog::Accepted));
    };
}

// Keeps the warnings written while it lives.
class tcWarnings
{
public:
    tcWarnings() { gpCurrent = this; mpPrevious = qInstallMessageHandler(&tcWarnings::handler); }
    ~tcWarnings() { qInstallMessageHandler(mpPrevious); gpCurrent = nullptr; }
    QStringList mvLines;

private:
    static void handler(QtMsgType aeType, const QMessageLogContext&, const QString& arText)
    {
        if (gpCurrent && aeType == QtWarningMsg)
            gpCurrent->mvLines.append(arText);
    }
    static tcWarnings* gpCurrent;
    QtMessageHandler mpPrevious;
};
tcWarnings* tcWarnings::gpCurrent = nullptr;

// A home folder of the test's own, with its documents folder, for the proposed file names.
class tcHomeScope
{
public:
    explicit tcHomeScope(const QString& arHome) : mcPrevious(qgetenv("HOME"))
    {
        QDir(arHome).mkpath("Documents");
        qputenv("HOME", arHome.toLocal8Bit());
    }
    ~tcHomeScope() { qputenv("HOME", mcPrevious); }

private:
    QByteArray mcPrevious;
};

class tcReportTest : public ::testing::Test
{
protected:
    tcReportTest() : mcScope(mcDir.filePath("quor.ini")), mcHome(mcDir.filePath("home"))
    {
        mcForm.SetTitle("Settings");
        mcForm.SetText(cpReport);
    }
    ~tcReportTest() override { flushEvents(); }

    template <class T> T* child(const char* apName) const
    {
        return mcForm.findChild<T*>(QString::fromLatin1(apName));
    }
    QTextEdit* view() const { return child<QTextEdit>("mpTextEdit"); }
    QString path(const QString& arName) const { return mcDir.filePath(arName); }

    QTemporaryDir mcDir;
    tcSettingsScope mcScope;
    tcHomeScope mcHome;
    tcModalDriver mcDriver;
    tcReportForm mcForm;
};

TEST_F(tcReportTest, FormButtonsTitlesAndTexts)
{
    tcReportForm lcFresh;
    EXPECT_EQ(lcFresh.objectName(), "tcReportFormClass");
    EXPECT_EQ(lcFresh.windowTitle(), "UMB Report");
    EXPECT_EQ(lcFresh.size(), QSize(850, 640));
    EXPECT_EQ(lcFresh.defaultFileName(), path("home/Documents/report.txt"));
    EXPECT_EQ(mcForm.windowTitle(), "quor: Settings");

    QTextEdit* lpView = view();
    ASSERT_NE(lpView, nullptr);
    EXPECT_TRUE(lpView->isReadOnly());
    EXPECT_TRUE(QFontInfo(lpView->font()).fixedPitch()) << "a fixed-pitch font, whatever Courier New falls back to";

    // The buttons left to right, the free width between Find... and Clear.
    mcForm.show();
    const QStringList lvNames = { "mpSaveTo", "mpSavePDF", "mpPrint", "mpSendTo", "mpFind", "mpClear", "mpDismiss" };
    const QStringList lvTexts = { "Save As...", "Save PDF...", "Print...", "Send...", "Find...", "Clear", "Close" };
    int lnLeft = -1;
    for (int i = 0; i < lvNames.size(); ++i)
    {
        auto* lpButton = child<QPushButton>(lvNames.at(i).toLatin1().constData());
        ASSERT_NE(lpButton, nullptr) << lvNames.at(i).toStdString();
        EXPECT_EQ(lpButton->text(), lvTexts.at(i));
        if (lpButton->isHidden())
            continue;
        EXPECT_GT(lpButton->x(), lnLeft) << lvNames.at(i).toStdString();
        lnLeft = lpButton->x();
    }
    EXPECT_GT(child<QWidget>("mpButtonWidget")->width(), 300);

    // Save PDF... never shows; Send... only when asked for.
    EXPECT_FALSE(child<QPushButton>("mpSavePDF")->isVisible());
    EXPECT_FALSE(child<QPushButton>("mpSendTo")->isVisible());
    mcForm.ShowSendButton(true);
    EXPECT_TRUE(child<QPushButton>("mpSendTo")->isVisible());
    EXPECT_FALSE(child<QPushButton>("mpSavePDF")->isVisible());
    mcForm.ShowSendButton(false);
    EXPECT_FALSE(child<QPushButton>("mpSendTo")->isVisible());

    // Send... hands over the plain text; Add appends a paragraph; Clear empties; Close closes.
    QSignalSpy lcSent(&mcForm, &tcReportForm::sendToClicked);
    mcForm.ShowSendButton(true);
    child<QPushButton>("mpSendTo")->click();
    ASSERT_EQ(lcSent.count(), 1);
    EXPECT_EQ(lcSent.at(0).at(0).toString(), lpView->toPlainText());
    mcForm.SetText("one");
    mcForm.AddText("two");
    EXPECT_EQ(mcForm.text(), "one\ntwo");
    child<QPushButton>("mpClear")->click();
    EXPECT_EQ(mcForm.text(), "");
    child<QPushButton>("mpDismiss")->click();
    EXPECT_FALSE(mcForm.isVisible());
}

TEST_F(tcReportTest, DocumentShownWithItsTitle)
{
    QTextDocument lcDocument;
    lcDocument.setHtml("<html><head><title>Attributes</title></head><body><p>Width 512</p></body></html>");
    mcForm.SetDocument(&lcDocument);
    EXPECT_EQ(mcForm.windowTitle(), "Attributes");
    EXPECT_EQ(mcForm.text(), "Width 512");
}

TEST_F(tcReportTest, SaveAsWritesThePlainTextReplacingTheFile)
{
    const QString lcFile = path("saved.txt");
    {
        QFile lcOld(lcFile);
        ASSERT_TRUE(lcOld.open(QIODevice::WriteOnly));
        lcOld.write(QByteArray(4096, 'x'));
    }
    mcForm.AddText("Temperature \u00b0C");
    QString lcProposed;
    mcDriver.then([&](QWidget* apModal) {
        auto* lpDialog = qobject_cast<QFileDialog*>(apModal);
        ASSERT_NE(lpDialog, nullptr);
        lcProposed = lpDialog->selectedFiles().value(0);
        EXPECT_EQ(lpDialog->windowTitle(), "Save Report");
        EXPECT_EQ(lpDialog->nameFilters(), QStringList{ "Text files (*.txt)" });
    });
    // The first dialog is only looked at (and so cancelled); the second saves.
    child<QPushButton>("mpSaveTo")->click();
    EXPECT_EQ(lcProposed, mcForm.defaultFileName());
    EXPECT_EQ(fileBytes(lcFile), std::string(4096, 'x')) << "a cancelled dialog writes nothing";

    mcDriver.then(chooseFile(lcFile));
    child<QPushButton>("mpSaveTo")->click();
    EXPECT_EQ(fileBytes(lcFile), (QString(cpReport) + "\nTemperature \u00b0C").toUtf8().toStdString());
    EXPECT_EQ(mcDriver.seen().size(), 2) << "no box after a good save";
    EXPECT_EQ(mcForm.defaultFileName(), path("home/Documents/report.txt")) << "the name last used is not remembered";
}

TEST_F(tcReportTest, FailedSavesWarnAndKeepTheReport)
{
    // A folder below a plain file (cannot be made, even as root) and a full disk.
    QFile lcPlain(path("plain"));
    ASSERT_TRUE(lcPlain.open(QIODevice::WriteOnly));
    lcPlain.close();
    const QStringList lvTargets = { path("plain/report.txt"), "/dev/full" };
    for (const QString& lcTarget : lvTargets)
    {
        SCOPED_TRACE(lcTarget.toStdString());
        tcWarnings lcWarnings;
        const int lnSeen = mcDriver.seen().size();
        mcDriver.then(chooseFile(lcTarget));
        mcDriver.thenButton(QMessageBox::Ok);
        child<QPushButton>("mpSaveTo")->click();
        ASSERT_EQ(mcDriver.seen().size(), lnSeen + 2);
        const tcModalSeen& lcBox = mcDriver.seen().last();
        EXPECT_EQ(lcBox.msClass, "QMessageBox");
        EXPECT_EQ(lcBox.msTitle, "quor: Settings");
        EXPECT_EQ(lcBox.msText, "Error Saving to " + lcTarget);
        EXPECT_EQ(lcBox.mvButtons, QStringList{ "OK" });
        const QStringList lvOurs = lcWarnings.mvLines.filter("tcReportForm::saveAs");
        ASSERT_EQ(lvOurs.size(), 1) << lcWarnings.mvLines.join("\n").toStdString();
        EXPECT_TRUE(lvOurs.first().startsWith("tcReportForm::saveAs : " + lcTarget + " ")) << lvOurs.first().toStdString();
        EXPECT_EQ(mcForm.text(), QString(cpReport));
    }
    EXPECT_FALSE(mcForm.saveAs(path("plain/x.txt")));
    EXPECT_TRUE(mcForm.saveAs(path("x.txt")));
}

TEST_F(tcReportTest, SavePdfProposesTheTitleAndWritesTheText)
{
    QTextDocument lcDocument;
    lcDocument.setPlainText("Width: 512\nHeight: 384\n<b>&amp;</b>");
    lcDocument.setMetaInformation(QTextDocument::DocumentTitle, "Camera attributes");
    lcDocument.setProperty("file_path", mcDir.path());
    mcForm.SetDocument(&lcDocument);

    QString lcProposed;
    const QString lcFile = path("out.pdf");
    mcDriver.then([&](QWidget* apModal) {
        auto* lpDialog = qobject_cast<QFileDialog*>(apModal);
        ASSERT_NE(lpDialog, nullptr);
        EXPECT_EQ(lpDialog->windowTitle(), "Save Report as PDF");
        EXPECT_EQ(lpDialog->nameFilters(), QStringList{ "PDF files (*.pdf)" });
        lcProposed = lpDialog->selectedFiles().value(0);
        lpDialog->selectFile(lcFile);
        lpDialog->findChild<QLineEdit*>("fileNameEdit")->setText(lcFile);
        static_cast<QDialog*>(lpDialog)->accept();
    });
    mcForm.on_mpSavePDF_clicked();
    EXPECT_EQ(lcProposed, path("Camera attributes.pdf"));
    const QString lcText = pdfText(lcFile);
    EXPECT_TRUE(lcText.contains("Width: 512")) << lcText.toStdString();
    EXPECT_TRUE(lcText.contains("Height: 384"));
    EXPECT_TRUE(lcText.contains("<b>&amp;</b>")) << "plain text stays as typed";

    // Without a title or folder the name is report.pdf; a file that cannot be written is said.
    QTextDocument lcPlain;
    lcPlain.setPlainText("x");
    mcForm.SetDocument(&lcPlain);
    const QString lcBad = path("out.pdf/inside.pdf");
    mcDriver.then([&](QWidget* apModal) {
        auto* lpDialog = qobject_cast<QFileDialog*>(apModal);
        ASSERT_NE(lpDialog, nullptr);
        lcProposed = lpDialog->selectedFiles().value(0);
        lpDialog->findChild<QLineEdit*>("fileNameEdit")->setText(lcBad);
        static_cast<QDialog*>(lpDialog)->accept();
    });
    mcDriver.thenButton(QMessageBox::Ok);
    tcWarnings lcWarnings;
    mcForm.on_mpSavePDF_clicked();
    EXPECT_EQ(QFileInfo(lcProposed).fileName(), "report.pdf");
    EXPECT_EQ(mcDriver.seen().last().msText, "Error Saving to " + lcBad + "\nReason: Not a directory");
    EXPECT_FALSE(lcWarnings.mvLines.isEmpty());
    EXPECT_FALSE(mcForm.savePdf("/dev/full")) << "a full disk is not a saved PDF";
}

TEST_F(tcReportTest, PrintSendsTheDocumentToThePrinterChosen)
{
    const QString lcFile = path("printed.pdf");
    mcDriver.then([&](QWidget* apModal) {
        auto* lpDialog = qobject_cast<QPrintDialog*>(apModal);
        ASSERT_NE(lpDialog, nullptr);
        EXPECT_EQ(lpDialog->printer()->resolution(), QPrinter(QPrinter::ScreenResolution).resolution());
        lpDialog->printer()->setOutputFormat(QPrinter::PdfFormat);
        lpDialog->printer()->setOutputFileName(lcFile);
        lpDialog->done(QDialog::Accepted);
    });
    child<QPushButton>("mpPrint")->click();
    ASSERT_EQ(mcDriver.seen().size(), 1);
    const QString lcText = pdfText(lcFile);
    EXPECT_TRUE(lcText.contains("Report of the cuvette controller")) << lcText.toStdString();
    EXPECT_TRUE(lcText.contains("Reporting done; REPORT ends"));

    // A cancelled print dialog prints nothing.
    QFile::remove(lcFile);
    child<QPushButton>("mpPrint")->click();
    EXPECT_EQ(mcDriver.seen().size(), 2);
    EXPECT_FALSE(QFile::exists(lcFile));
}

// The find dialog as the operator uses it: Find..., a text, Find and Find Next.
class tcFindTest : public tcReportTest
{
protected:
    tcFindTest() : mpFind(mcForm.findDialog())
    {
        mcForm.show();
        child<QPushButton>("mpFind")->click();
    }
    template <class T> T* control(const char* apName) const
    {
        return mpFind->findChild<T*>(QString::fromLatin1(apName));
    }
    void find(const QString& arText)
    {
        control<QLineEdit>("lineEdit")->setText(arText);
        control<QPushButton>("findButton")->click();
    }
    void findNext() { control<QPushButton>("findNextButton")->click(); }
    // The match shown in the view: (start, text), or (-1, "") when nothing is selected.
    QPair<int, QString> shown() const
    {
        const QTextCursor c = view()->textCursor();
        return c.hasSelection() ? qMakePair(c.selectionStart(), c.selectedText()) : qMakePair(-1, QString());
    }
    QString status() const { return control<QLabel>("statusLabel")->text(); }
    bool nextEnabled() const { return control<QPushButton>("findNextButton")->isEnabled(); }
    bool fromStart() const { return control<QCheckBox>("fromStartCheckBox")->isChecked(); }
    void check(const char* apBox, bool abOn) { control<QCheckBox>(apBox)->setChecked(abOn); }

    tcFindDialog* mpFind;
};

TEST_F(tcFindTest, ControlsAtStart)
{
    ASSERT_TRUE(mpFind->isVisible());
    EXPECT_FALSE(mpFind->isModal());
    EXPECT_EQ(mpFind->parent(), &mcForm);
    EXPECT_EQ(mpFind->windowTitle(), "Find...");
    EXPECT_EQ(mpFind->layout()->sizeConstraint(), QLayout::SetFixedSize);
    EXPECT_EQ(control<QLineEdit>("lineEdit")->text(), "") << "no selection: nothing to find yet";
    EXPECT_FALSE(control<QCheckBox>("caseCheckBox")->isChecked());
    EXPECT_TRUE(fromStart());
    EXPECT_TRUE(control<QPushButton>("findButton")->isDefault());
    EXPECT_FALSE(nextEnabled());
    EXPECT_TRUE(control<QPushButton>("moreButton")->isCheckable());
    EXPECT_FALSE(control<QPushButton>("moreButton")->autoDefault());
    EXPECT_EQ(mpFind->findFlags(), QTextDocument::FindFlags());

    // More shows the extension; its boxes set the flags.
    QWidget* lpExtension = control<QWidget>("extension");
    EXPECT_FALSE(lpExtension->isVisible());
    control<QPushButton>("moreButton")->click();
    EXPECT_TRUE(lpExtension->isVisible());
    const struct
    {
        const char* mpBox;
        QTextDocument::FindFlag meFlag;
    } cvFlags[] = { { "wholeWordsCheckBox", QTextDocument::FindWholeWords },
                    { "backwardCheckBox", QTextDocument::FindBackward },
                    { "caseCheckBox", QTextDocument::FindCaseSensitively } };
    for (const auto& lcCase : cvFlags)
    {
        check(lcCase.mpBox, true);
        EXPECT_EQ(mpFind->findFlags(), QTextDocument::FindFlags(lcCase.meFlag)) << lcCase.mpBox;
        check(lcCase.mpBox, false);
    }
    check("selectionCheckBox", true);
    EXPECT_EQ(mpFind->findFlags(), QTextDocument::FindFlags()) << "search selection sets no flag";
    control<QPushButton>("moreButton")->click();
    EXPECT_FALSE(lpExtension->isVisible());
}

TEST_F(tcFindTest, FindFromStartThenNext)
{
    const QString lcText = view()->toPlainText();
    const int lnFirst = lcText.indexOf("report", 0, Qt::CaseInsensitive);
    const int lnSecond = lcText.indexOf("report", lnFirst + 1, Qt::CaseInsensitive);
    const int lnThird = lcText.indexOf("report", lnSecond + 1, Qt::CaseInsensitive);

    // Without Match case, report finds Report; twice from the start, the first both times.
    find("report");
    EXPECT_EQ(shown(), qMakePair(lnFirst, QString("Report")));
    EXPECT_TRUE(nextEnabled());
    EXPECT_EQ(status(), "");
    find("report");
    EXPECT_EQ(shown(), qMakePair(lnFirst, QString("Report")));

    // Find Next goes on from the match and leaves Search from start unchecked.
    findNext();
    EXPECT_EQ(shown(), qMakePair(lnSecond, QString("report")));
    EXPECT_FALSE(fromStart());
    find("REPORT");
    EXPECT_EQ(shown(), qMakePair(lnThird, QString("Report"))) << "on from the last match";

    // With Match case only the exact spelling.
    check("fromStartCheckBox", true);
    check("caseCheckBox", true);
    find("REPORT");
    EXPECT_EQ(shown(), qMakePair(lcText.indexOf("REPORT"), QString("REPORT")));
}

TEST_F(tcFindTest, MissesAndTheNextButton)
{
    // A failed Find leaves Find Next disabled, with "Not Found".
    find("absent");
    EXPECT_EQ(status(), "Not Found");
    EXPECT_FALSE(nextEnabled());
    EXPECT_TRUE(mpFind->searchCursor().isNull());

    // A failed Find Next leaves it enabled; with no last match nothing is found until the
    // search starts from the start again.
    find("Alarm");
    ASSERT_TRUE(nextEnabled());
    EXPECT_EQ(status(), "");
    findNext();
    EXPECT_EQ(status(), "Not Found");
    EXPECT_TRUE(nextEnabled());
    find("report");
    EXPECT_EQ(status(), "Not Found") << "not from the start and no last match";
    check("fromStartCheckBox", true);
    find("report");
    EXPECT_EQ(status(), "");
    EXPECT_EQ(shown().first, 0);
}

TEST_F(tcFindTest, WholeWordsBackwardAndTheSelection)
{
    const QString lcText = view()->toPlainText();
    control<QPushButton>("moreButton")->click();

    // Whole words: "report" the word, never "Reporting".
    check("wholeWordsCheckBox", true);
    find("report");
    EXPECT_EQ(shown().first, 0);
    findNext();
    EXPECT_EQ(shown().first, lcText.indexOf("report:"));
    findNext();
    EXPECT_EQ(shown().first, lcText.indexOf("REPORT"));
    check("wholeWordsCheckBox", false);

    // Backward from the start searches from the end of the text, then towards its beginning.
    check("fromStartCheckBox", true);
    check("backwardCheckBox", true);
    find("report");
    EXPECT_EQ(shown().first, lcText.lastIndexOf("REPORT"));
    findNext();
    EXPECT_EQ(shown().first, lcText.lastIndexOf("Report", lcText.lastIndexOf("REPORT") - 1));
    check("backwardCheckBox", false);

    // Find... takes the view's selection as the text to find, all of it selected.
    QTextCursor c = view()->textCursor();
    c.setPosition(lcText.indexOf("SetTemp"));
    c.setPosition(lcText.indexOf("SetTemp") + 7, QTextCursor::KeepAnchor);
    view()->setTextCursor(c);
    child<QPushButton>("mpFind")->click();
    EXPECT_EQ(control<QLineEdit>("lineEdit")->text(), "SetTemp");
    EXPECT_EQ(control<QLineEdit>("lineEdit")->selectedText(), "SetTemp");
    EXPECT_EQ(status(), "");
}
} // namespace
