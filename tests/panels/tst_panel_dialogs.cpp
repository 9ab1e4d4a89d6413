// Small dialogs: the name validator, input and list dialogs, cuvette confirmation, the
// password change and the debug levels.
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "panelsTestSupport.h"
#include "tcDebugLevelDlg.h"
#include "tcDebugSource.h"
#include "tcFilenameValidator.h"
#include "tcInputDialog.h"
#include "tcListDialog.h"
#include "tcNewPasswordDialog.h"
#include "tcSelectCuvetteDlg.h"

namespace
{
    // A validator may change the text and the cursor position through its reference parameters, so
    // it gets local copies and the caller's string stays as it is.
    QValidator::State validate(const QString& arText)
    {
        tcFilenameValidator lcValidator;
        QString lcText = arText;
        int lnPos = 0;
        return lcValidator.validate(lcText, lnPos);
    }

    void writeCuvettes(const QString& arFile, const QStringList& arGroups)
    {
        QSettings lcIni(arFile, QSettings::IniFormat);
        for (const QString& lcGroup : arGroups)
        {
            lcIni.setValue(lcGroup + "/xstart", 1.0);
            // For the group "Bad" the stop equals the start, 1.0, which gives a region without
            // width. The other groups span 1 to 5 and 1 to 4.
            lcIni.setValue(lcGroup + "/xstop", lcGroup == "Bad" ? 1.0 : 5.0);
            lcIni.setValue(lcGroup + "/ystart", 1.0);
            lcIni.setValue(lcGroup + "/ystop", 4.0);
        }
    }

    // Gives each test source its own key, so several sources can share one name and still be told
    // apart in the dialog.
    class tcNamedSource : public tcDebugSource
    {
    public:
        tcNamedSource(const char* apName, const QString& arKey) : tcDebugSource(apName) { setKey(arKey); }
    };
}

TEST(tcFilenameValidatorTest, Table)
{
    // An empty text is Intermediate rather than Invalid, because a line edit refuses any change
    // that leads to an Invalid text and the user could then not clear the field.
    EXPECT_EQ(validate(""), QValidator::Intermediate);
    // The character stands in the middle of a harmless text, so a refusal is due to the character
    // itself and not to its place at the start or end.
    for (const QChar lcChar : QString(";?:&*\"|#%<>/\\ "))
        EXPECT_EQ(validate(QString("ab") + lcChar + "c"), QValidator::Invalid) << QString(lcChar).toStdString();
    // Device names are refused in any mix of cases, and so are two dots in a row and control
    // characters.
    for (const char* lpText : { "a..b", "..", "con", "Nul", "COM1", "com2", "LPT2", "lpt1", "aux", "PRN",
                                "tab\there", "nl\nx", "cr\rx", "esc\x1b", "del\x7f" })
        EXPECT_EQ(validate(QString::fromLatin1(lpText)), QValidator::Invalid) << lpText;
    // A zero character would end a C string, so this text cannot stand in the list above and is
    // put together from parts.
    EXPECT_EQ(validate(QString("nul") + QChar(0) + "x"), QValidator::Invalid);
    // A reserved name counts only as the whole text: CON1 and CONSOLE pass although they begin
    // with CON. Single dots are accepted, also at the end.
    for (const char* lpText : { "a.b", "CON1", "COM3", "LPT3", "Lot-42_A", "CONSOLE", "x.", "µ" })
        EXPECT_EQ(validate(QString::fromUtf8(lpText)), QValidator::Acceptable) << lpText;
}

TEST(tcFilenameValidatorTest, RefusesKeyByKeyInTheInputDialog)
{
    tcInputDialog lcDialog;
    lcDialog.setValidator(new tcFilenameValidator(&lcDialog));
    // Of the typed keys W, R, 1, 2, 3, the first dot and 4 remain. A refused key leaves the text
    // as it was, so the keys after it are still checked against a valid text.
    QTest::keyClicks(lcDialog.lineEdit(), "WR 1/2\\3..4");
    // Space, slash and backslash are refused as typed; the second dot of ".." too.
    EXPECT_EQ(lcDialog.text(), "WR123.4");
}

TEST(tcInputDialogTest, GetTextReturnsTheTextOnlyWhenAccepted)
{
    tcModalDriver lcDriver;
    tcInputDialog lcDialog;
    // The step is queued before getText() because that call blocks until the dialog is closed. The
    // driver has to act from within it.
    lcDriver.then([](QWidget* apWidget) {
        auto* lpDialog = qobject_cast<tcInputDialog*>(apWidget);
        ASSERT_NE(lpDialog, nullptr);
        EXPECT_EQ(lpDialog->findChild<QLabel*>("label")->text(), "Please enter a name");
        lpDialog->lineEdit()->setText("typed");
        lpDialog->reject();
    });
    // The flag starts as true, so finding it false shows that getText() wrote it. The text "typed"
    // must not come back after a rejection.
    bool lbOk = true;
    EXPECT_EQ(lcDialog.getText("quor - New", "Please enter a name", QLineEdit::Normal, QString(), &lbOk), "");
    EXPECT_FALSE(lbOk);
    EXPECT_EQ(lcDriver.seen().at(0).msTitle, "quor - New");

    // The same dialog is used again: the echo mode and the start text must come from the new call,
    // and nothing of the rejected "typed" may be left.
    lcDriver.then([](QWidget* apWidget) {
        auto* lpDialog = qobject_cast<tcInputDialog*>(apWidget);
        EXPECT_EQ(lpDialog->lineEdit()->echoMode(), QLineEdit::Password);
        EXPECT_EQ(lpDialog->text(), "start");
        lpDialog->lineEdit()->setText("final");
        lpDialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_EQ(lcDialog.getText("T", "L", QLineEdit::Password, "start", &lbOk), "final");
    EXPECT_TRUE(lbOk);
}

TEST(tcListDialogTest, SelectionAndEmptyList)
{
    tcListDialog lcDialog("Select Work Request");
    EXPECT_EQ(lcDialog.objectName(), "tcListDialogClass");
    EXPECT_EQ(lcDialog.windowTitle(), "Select Work Request");
    lcDialog.setItems({ "A", "B", "C" });
    // Nothing was selected by hand, so setItems() itself has to make the first entry current.
    EXPECT_EQ(lcDialog.selectedItem(), "A");
    lcDialog.list()->setCurrentRow(2);
    EXPECT_EQ(lcDialog.selectedItem(), "C");
    // Filling the list with nothing drops the earlier selection "C", and selectedItem() returns an
    // empty text instead of reading a missing item.
    lcDialog.setItems({});
    EXPECT_EQ(lcDialog.selectedItem(), "");

    tcModalDriver lcDriver;
    lcDialog.setItems({ "A", "B" });
    lcDriver.then([](QWidget* apWidget) {
        auto* lpDialog = qobject_cast<tcListDialog*>(apWidget);
        lpDialog->list()->setCurrentRow(1);
        // The signal is emitted directly, so the test needs no mouse position. Only the connection
        // from the double click to accepting the dialog is checked.
        emit lpDialog->list()->doubleClicked(lpDialog->list()->currentIndex());
    });
    EXPECT_EQ(lcDialog.exec(), QDialog::Accepted) << "a double click accepts";
    EXPECT_EQ(lcDialog.selectedItem(), "B");
}

TEST(tcSelectCuvetteDlgTest, ConfirmationCourse)
{
    QTemporaryDir lcDir;
    const QString lcFile = lcDir.filePath("Cuvettes.ini");
    writeCuvettes(lcFile, { "A", "Bad", "B" });

    // Without an ID the dialog falls back to the first cuvette on offer, so cuvetteId() and the
    // combo box both give "A".
    tcSelectCuvetteDlg lcEmptyId(lcFile, QString());
    EXPECT_EQ(lcEmptyId.windowTitle(), "Verify Cuvette ID");
    EXPECT_EQ(lcEmptyId.cuvetteId(), "A");
    EXPECT_EQ(lcEmptyId.comboBox()->currentText(), "A");
    EXPECT_EQ(lcEmptyId.comboBox()->count(), 3) << "a cuvette without a valid region is offered too";
    EXPECT_FALSE(lcEmptyId.continueButton()->isEnabled());
    // The Continue button follows the check box in both directions: the first click enables it,
    // the second disables it again.
    lcEmptyId.checkBox()->click();
    EXPECT_TRUE(lcEmptyId.continueButton()->isEnabled());
    lcEmptyId.checkBox()->click();
    EXPECT_FALSE(lcEmptyId.continueButton()->isEnabled());

    tcSelectCuvetteDlg lcPick(lcFile, "B");
    EXPECT_EQ(lcPick.comboBox()->currentText(), "B");
    const int lnBad = lcPick.comboBox()->findText("Bad");
    lcPick.comboBox()->setCurrentIndex(lnBad);
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex(). The test
    // sends it by hand to stand for the user's pick.
    emit lcPick.comboBox()->activated(lnBad);
    EXPECT_EQ(lcPick.cuvetteId(), "Bad");
    // A type object is returned for "Bad" as well, although its region is empty. Whoever uses the
    // type cannot take a usable region for granted.
    ASSERT_TRUE(lcPick.cuvetteType());
    EXPECT_EQ(lcPick.cuvetteType()->name(), "Bad");

    tcModalDriver lcDriver;
    // An ID that the file does not contain is kept and can be confirmed, but there is no type for
    // it. After an accepted dialog cuvetteType() may therefore still be null.
    tcSelectCuvetteDlg lcUnknown(lcFile, "Z9");
    EXPECT_EQ(lcUnknown.cuvetteId(), "Z9");
    lcDriver.then([](QWidget* apWidget) {
        auto* lpDialog = qobject_cast<tcSelectCuvetteDlg*>(apWidget);
        lpDialog->checkBox()->click();
        lpDialog->continueButton()->click();
    });
    EXPECT_EQ(lcUnknown.exec(), QDialog::Accepted);
    EXPECT_EQ(lcUnknown.cuvetteId(), "Z9");
    EXPECT_FALSE(lcUnknown.cuvetteType());
}

TEST(tcSelectCuvetteDlgTest, MissingFileIsReportedAndRejectedWithoutShowing)
{
    QTemporaryDir lcDir;
    const QString lcMissing = lcDir.filePath("none.ini");
    const struct { QString msPath; const char* mpTitle; QString msText; } lvCases[] = {
        { QString(), "File empty", "Please define cuvette types in initialization file. []" },
        { lcMissing, "File not found", "Unable to open cuvettes file [" + lcMissing + "]" },
    };
    for (const auto& lcCase : lvCases)
    {
        tcModalDriver lcDriver;
        // The answer is queued before the dialog is built, because the message box already appears
        // during construction and would otherwise wait for a click.
        lcDriver.thenButton(QMessageBox::Ok);
        tcSelectCuvetteDlg lcDialog(lcCase.msPath, "A");
        ASSERT_EQ(lcDriver.seen().size(), 1);
        EXPECT_EQ(lcDriver.seen().at(0).msTitle, lcCase.mpTitle);
        EXPECT_EQ(lcDriver.seen().at(0).msText, lcCase.msText);
        EXPECT_EQ(lcDriver.seen().at(0).mvButtons, QStringList("OK"));
        // exec() must return at once. The driver's count stays at 1, the message box, so no second
        // window was seen.
        EXPECT_EQ(lcDialog.exec(), QDialog::Rejected);
        EXPECT_EQ(lcDriver.seen().size(), 1) << "the dialog itself never showed";
        EXPECT_FALSE(lcDialog.cuvetteType());
    }
}

TEST(tcNewPasswordDialogTest, CheckOrderTable)
{
    int lnChecks = 0;
    // The check counts its calls, so the end of the test can tell how often the dialog really
    // asked.
    tcNewPasswordDialog lcDialog([&lnChecks](const QString& arGiven) { ++lnChecks; return arGiven == "secret1"; });
    EXPECT_EQ(lcDialog.windowTitle(), "Change Password");
    EXPECT_EQ(lcDialog.oldField()->placeholderText(), "Enter current password");
    EXPECT_EQ(lcDialog.newField()->echoMode(), QLineEdit::PasswordEchoOnEdit);
    EXPECT_FALSE(lcDialog.okButton()->isEnabled());
    EXPECT_FALSE(lcDialog.okButton()->autoDefault());

    // The checks run in a fixed order: current password, then empty new password, then the
    // comparison. In the third step both new fields are empty and would match, yet the message is
    // about the empty password. "Secret1" fails because the comparison respects case.
    const struct { const char* mpOld; const char* mpNew; const char* mpVerify; const char* mpInfo; bool mbOk; } lvSteps[] = {
        { "wrong", "", "", "Invalid password!", false },
        { "Secret1", "n", "n", "Invalid password!", false },
        { "secret1", "", "", "Empty password not allowed!", false },
        { "secret1", "new", "neW", "Passwords do not match!", false },
        { "secret1", "new", "new", "", true },
        { "secret1", "new", "other", "Passwords do not match!", false },
        { "secret1", "new", "new", "", true },
    };
    for (const auto& lcStep : lvSteps)
    {
        lcDialog.oldField()->setText(lcStep.mpOld);
        lcDialog.newField()->setText(lcStep.mpNew);
        lcDialog.verifyField()->setText(lcStep.mpVerify);
        // setText() does not emit editingFinished, so the signal is sent by hand to stand for the
        // user leaving the field.
        emit lcDialog.verifyField()->editingFinished();
        EXPECT_EQ(lcDialog.infoLabel()->text(), lcStep.mpInfo) << lcStep.mpOld << "/" << lcStep.mpNew << "/" << lcStep.mpVerify;
        EXPECT_EQ(lcDialog.okButton()->isEnabled(), lcStep.mbOk);
    }
    // Every edit after a passed check is checked again: OK is never on for texts not checked.
    lcDialog.newField()->setText("changed");
    // No editingFinished is sent from here on: the change of the text alone must bring the button
    // and the message up to date.
    EXPECT_FALSE(lcDialog.okButton()->isEnabled()) << "the new password no longer matches its verification";
    EXPECT_EQ(lcDialog.infoLabel()->text(), "Passwords do not match!");
    lcDialog.verifyField()->setText("changed");
    EXPECT_TRUE(lcDialog.okButton()->isEnabled());
    EXPECT_EQ(lcDialog.infoLabel()->text(), "");
    EXPECT_EQ(lcDialog.newPassword(), "changed");
    lcDialog.oldField()->setText("secret2");
    EXPECT_FALSE(lcDialog.okButton()->isEnabled());
    EXPECT_EQ(lcDialog.infoLabel()->text(), "Invalid password!");
    // The four calls belong to "wrong", "Secret1", "secret1" and "secret2". Edits of the other two
    // fields reuse the last result, so the steps with an unchanged "secret1" add none.
    EXPECT_EQ(lnChecks, 4) << "the slow check runs once for each current password typed";

    // An empty function object can be passed in. The dialog must test for that, since calling an
    // empty std::function throws.
    tcNewPasswordDialog lcNoCheck(tcNewPasswordDialog::tfPasswordCheck {});
    lcNoCheck.newField()->setText("a");
    lcNoCheck.verifyField()->setText("a");
    emit lcNoCheck.verifyField()->editingFinished();
    EXPECT_EQ(lcNoCheck.infoLabel()->text(), "Invalid password!") << "without a check nothing passes";
}

// With no password stored, the first one is set without a current one.
TEST(tcNewPasswordDialogTest, TheFirstPasswordNeedsNoCurrentOne)
{
    // The factory returns a raw pointer that the caller owns, hence the unique_ptr.
    std::unique_ptr<tcNewPasswordDialog> lpDialog(tcNewPasswordDialog::forFirstPassword());
    EXPECT_FALSE(lpDialog->oldField()->isEnabled());
    EXPECT_EQ(lpDialog->oldField()->placeholderText(), "No password is set yet");
    EXPECT_FALSE(lpDialog->okButton()->isEnabled());
    lpDialog->newField()->setText("first1");
    lpDialog->verifyField()->setText("first1");
    emit lpDialog->verifyField()->editingFinished();
    EXPECT_TRUE(lpDialog->okButton()->isEnabled());
    EXPECT_EQ(lpDialog->infoLabel()->text(), "");
    // The new password is still "first1", so an empty verification counts as a mismatch and takes
    // OK away again.
    lpDialog->verifyField()->clear();
    EXPECT_FALSE(lpDialog->okButton()->isEnabled());
    EXPECT_EQ(lpDialog->infoLabel()->text(), "Passwords do not match!");
}

TEST(tcNewPasswordDialogTest, WorksWithTheStoredHash)
{
    QTemporaryDir lcDir;
    tpSettings lpSettings = tcSettings::getSettings(lcDir.filePath("quor.ini"));
    // The password goes through the settings object, and the dialog only receives a function that
    // compares. It never needs to read the stored value itself.
    lpSettings->setPassword("Password", "abcdefg");
    tcNewPasswordDialog lcDialog([lpSettings](const QString& arGiven) { return lpSettings->checkPassword("Password", arGiven); });
    lcDialog.oldField()->setText("abcdefg");
    lcDialog.newField()->setText("hijklmn");
    lcDialog.verifyField()->setText("hijklmn");
    emit lcDialog.verifyField()->editingFinished();
    EXPECT_TRUE(lcDialog.okButton()->isEnabled());
    EXPECT_FALSE(lpSettings->value("Password").toString().contains("abcdefg"));
}

TEST(tcDebugLevelDlgTest, RowsPerNameAndInstanceAndEdits)
{
    // Two sources share a name and differ in their key, so the tree should show one name row with
    // two rows below it. The third has its own name and shows whether an edit spreads too far.
    auto a = std::make_unique<tcNamedSource>("tcPanelDlgSource", "first");
    auto b = std::make_unique<tcNamedSource>("tcPanelDlgSource", "second");
    auto c = std::make_unique<tcNamedSource>("tcPanelDlgOther", "x");
    // The dialog deletes itself when closed, so it must live on the heap. The QPointer turns null
    // at that moment, which the last check waits for.
    QPointer<tcDebugLevelDlg> lpDlg = new tcDebugLevelDlg;
    EXPECT_EQ(lpDlg->windowTitle(), "Debug Level Settings");
    EXPECT_EQ(lpDlg->tree()->headerItem()->text(0), "Debug Source");
    EXPECT_EQ(lpDlg->tree()->headerItem()->text(1), "Debug Level");
    lpDlg->show();
    // Returns null both when the name is missing and when it appears twice, so the ASSERT after it
    // also catches duplicate name rows.
    auto nameRow = [&](const char* apName) {
        QList<QTreeWidgetItem*> lvRows = lpDlg->tree()->findItems(apName, Qt::MatchExactly);
        return lvRows.size() == 1 ? lvRows.first() : nullptr;
    };
    QTreeWidgetItem* lpName = nameRow("tcPanelDlgSource");
    ASSERT_NE(lpName, nullptr);
    ASSERT_EQ(lpName->childCount(), 2);
    EXPECT_FALSE(lpName->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(lpName->child(0)->flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(lpName->child(0)->flags() & Qt::ItemIsSelectable);
    lpDlg->refresh();
    EXPECT_EQ(lpName->childCount(), 2) << "refreshing adds no rows";
    EXPECT_EQ(lpDlg->tree()->topLevelItemCount(), lpDlg->tree()->findItems("*", Qt::MatchWildcard).size());

    // The row is looked up by its key, because the test does not rely on the order of the
    // instances.
    QTreeWidgetItem* lpFirst = nullptr;
    for (int i = 0; i < 2; ++i)
        if (lpName->child(i)->text(0) == "first")
            lpFirst = lpName->child(i);
    ASSERT_NE(lpFirst, nullptr);
    lpFirst->setText(1, "3");
    EXPECT_EQ(a->debugLevel(), 0) << "only an edit opened by a double click applies";
    // The text is set back to the source's real level before the edit starts, so the row and the
    // source agree again.
    lpFirst->setText(1, "0");
    // The double click opens the edit, and only the text change after it reaches the source. The
    // signal is sent again before the next edit.
    emit lpDlg->tree()->itemDoubleClicked(lpFirst, 1);
    lpFirst->setText(1, "2");
    EXPECT_EQ(a->debugLevel(), 2);
    EXPECT_EQ(b->debugLevel(), 0) << "only the instance with that key";
    EXPECT_EQ(c->debugLevel(), 0);
    emit lpDlg->tree()->itemDoubleClicked(lpFirst, 1);
    // The level was 2 before, so reading 0 afterwards is a real change and not just the starting
    // value.
    lpFirst->setText(1, "abc");
    EXPECT_EQ(a->debugLevel(), 0) << "a text that is no number gives 0";
    EXPECT_EQ(lpFirst->text(1), "0") << "the row shows the level the source now holds";

    // The source is destroyed while its row still exists. refresh() has to manage without it and
    // must not remove the row.
    b.reset();
    lpDlg->refresh();
    EXPECT_EQ(lpName->childCount(), 2) << "a destroyed source keeps its row until the dialog closes";
    lpDlg->close();
    // The deletion happens only once events are processed after close(), so the test waits instead
    // of checking at once.
    EXPECT_TRUE(waitUntil([&] { return lpDlg.isNull(); })) << "the dialog deletes itself when closed";
}
