/*
 * Asks for the current password and a new one typed twice, and keeps OK disabled until the texts
 * pass. Each edit runs recheck, which takes the first broken rule from failedCheck as a message;
 * an empty message means that the texts pass. Messages stay hidden until editing of the verify
 * field has finished once. The current password is judged by a function from the caller, and its
 * last answer is kept together with the text it belongs to.
 */
#include "tcNewPasswordDialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "tnTextFit.h"

tcNewPasswordDialog::tcNewPasswordDialog(tfPasswordCheck arCheck, QWidget* apParent)
    : QDialog(apParent), mfCheck(std::move(arCheck))
{
    // Has to run first: connectSlotsByName finds the verify field by the object name that
    // buildForm gives it.
    buildForm();
    QMetaObject::connectSlotsByName(this);
    mpOk->setEnabled(false);
    mpOld->setPlaceholderText(tr("Enter current password"));
    mpNew->setPlaceholderText(tr("Enter new password"));
    mpVerify->setPlaceholderText(tr("Verify new password"));
    for (QLineEdit* lpField : { mpOld, mpNew, mpVerify })
    {
        connect(lpField, &QLineEdit::textChanged, this, &tcNewPasswordDialog::recheck);
        tnTextFit::reserveRoom(lpField);
    }
}

tcNewPasswordDialog* tcNewPasswordDialog::forFirstPassword(QWidget* apParent)
{
    // The check function is empty here and would fail any text, so mbFirstPassword has to be set
    // for currentPasswordPasses to skip it. Without a parent, the caller has to delete the dialog.
    auto* lpDialog = new tcNewPasswordDialog(tfPasswordCheck(), apParent);
    lpDialog->mbFirstPassword = true;
    lpDialog->mpOld->setEnabled(false);
    lpDialog->mpOld->setPlaceholderText(tr("No password is set yet"));
    return lpDialog;
}

tcNewPasswordDialog::~tcNewPasswordDialog()
{
    // Nothing typed here outlives the dialog in its fields.
    for (QLineEdit* lpField : { mpOld, mpNew, mpVerify })
        lpField->clear();
    mcCheckedCurrent.clear();
}

void tcNewPasswordDialog::buildForm()
{
    setObjectName(QStringLiteral("tcNewPasswordDialog"));
    setWindowTitle(tr("Change Password"));
    resize(283, 140);
    mpOld = new QLineEdit(this);
    mpOld->setObjectName(QStringLiteral("lineEditOldPassword"));
    mpOld->setEchoMode(QLineEdit::Password);
    mpNew = new QLineEdit(this);
    mpNew->setObjectName(QStringLiteral("lineEditNewPassword"));
    mpNew->setEchoMode(QLineEdit::PasswordEchoOnEdit);
    mpVerify = new QLineEdit(this);
    mpVerify->setObjectName(QStringLiteral("lineEditVerifyPassword"));
    mpVerify->setEchoMode(QLineEdit::Password);
    mpInfo = new QLabel(this);
    mpInfo->setObjectName(QStringLiteral("labelInfo"));
    mpCancel = new QPushButton(tr("Cancel"), this);
    mpCancel->setObjectName(QStringLiteral("pushButtonCancel"));
    mpOk = new QPushButton(tr("OK"), this);
    mpOk->setObjectName(QStringLiteral("pushButtonOK"));
    for (QPushButton* lpButton : { mpCancel, mpOk })
    {
        // With no default button, Enter in a field does not press OK or Cancel; in the verify
        // field it just finishes editing and so shows the messages.
        lpButton->setAutoDefault(false);
        lpButton->setDefault(false);
    }
    connect(mpCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(mpOk, &QPushButton::clicked, this, &QDialog::accept);

    QFormLayout* lpForm = new QFormLayout();
    lpForm->addRow(tr("Current Password:"), mpOld);
    lpForm->addRow(tr("New Password:"), mpNew);
    lpForm->addRow(tr("Verify New Password"), mpVerify);
    QHBoxLayout* lpButtons = new QHBoxLayout();
    lpButtons->addWidget(mpInfo, 1);
    lpButtons->addWidget(mpCancel);
    lpButtons->addWidget(mpOk);
    QVBoxLayout* lpLayout = new QVBoxLayout(this);
    lpLayout->addLayout(lpForm);
    lpLayout->addLayout(lpButtons);
}

QString tcNewPasswordDialog::newPassword() const
{
    return mpNew->text();
}

// The check of a stored password is slow on purpose: it runs again only when the text changed.
bool tcNewPasswordDialog::currentPasswordPasses()
{
    if (mbFirstPassword)
        return true;
    // mbCurrentChecked tells "never checked" from "checked with an empty text", since
    // mcCheckedCurrent starts out empty too.
    if (!mbCurrentChecked || mcCheckedCurrent != mpOld->text())
    {
        mbCurrentChecked = true;
        mcCheckedCurrent = mpOld->text();
        mbCurrentPasses = mfCheck && mfCheck(mcCheckedCurrent);
    }
    return mbCurrentPasses;
}

QString tcNewPasswordDialog::failedCheck()
{
    if (!currentPasswordPasses())
        return tr("Invalid password!");
    if (mpNew->text().isEmpty())
        return tr("Empty password not allowed!");
    if (mpVerify->text() != mpNew->text())
        return tr("Passwords do not match!");
    return QString();
}

void tcNewPasswordDialog::on_lineEditVerifyPassword_editingFinished()
{
    mbShowMessages = true;
    recheck();
}

// OK follows every edit of any field, so it is never enabled for texts that were not checked.
void tcNewPasswordDialog::recheck()
{
    // While messages are hidden, the slow password check is put off until the new texts match.
    // With "ab" as new password, typing "a" to verify yields the fixed failure text, which just
    // keeps OK disabled; the following "b" runs failedCheck.
    const bool lbTyped = !mpNew->text().isEmpty() && mpVerify->text() == mpNew->text();
    const QString lcFailure = mbShowMessages || lbTyped ? failedCheck() : tr("Passwords do not match!");
    if (mbShowMessages)
        mpInfo->setText(lcFailure);
    mpOk->setEnabled(lcFailure.isEmpty());
}
