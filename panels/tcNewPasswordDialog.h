#ifndef TCNEWPASSWORDDIALOG_H
#define TCNEWPASSWORDDIALOG_H

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

// Changes the expert password: OK is enabled while the current password passes the check
// function and the new one was typed twice, checked again on every edit. The dialog never sees
// the stored password. For the first password (none stored) there is no current one to type.
class tcNewPasswordDialog : public QDialog
{
    Q_OBJECT
public:
    typedef std::function<bool(const QString&)> tfPasswordCheck;

    tcNewPasswordDialog(tfPasswordCheck arCheck, QWidget* apParent = nullptr);
    /// The first password: the current-password field is disabled and not checked.
    static tcNewPasswordDialog* forFirstPassword(QWidget* apParent = nullptr);
    ~tcNewPasswordDialog() override;

    QString newPassword() const;

    QLineEdit* oldField() const { return mpOld; }
    QLineEdit* newField() const { return mpNew; }
    QLineEdit* verifyField() const { return mpVerify; }
    QLabel* infoLabel() const { return mpInfo; }
    QPushButton* okButton() const { return mpOk; }

private slots:
    void on_lineEditVerifyPassword_editingFinished();
    void recheck();

private:
    void buildForm();
    QString failedCheck();
    bool currentPasswordPasses();

    tfPasswordCheck mfCheck;
    bool mbFirstPassword = false;
    bool mbShowMessages = false;   ///< after the verify field was left once
    bool mbCurrentChecked = false;
    QString mcCheckedCurrent;       ///< the current-password text last checked
    bool mbCurrentPasses = false;   ///< and its outcome
    QLineEdit* mpOld;
    QLineEdit* mpNew;
    QLineEdit* mpVerify;
    QLabel* mpInfo;
    QPushButton* mpCancel;
    QPushButton* mpOk;
};

#endif // TCNEWPASSWORDDIALOG_H
