#ifndef TCNEWPASSWORDDIALOG_H
#define TCNEWPASSWORDDIALOG_H

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

// Changes the expert password: OK is enabled once the current password passes the check
// function and the new one was typed twice. The dialog never sees the stored password.
class tcNewPasswordDialog : public QDialog
{
    Q_OBJECT
public:
    typedef std::function<bool(const QString&)> tfPasswordCheck;

    tcNewPasswordDialog(tfPasswordCheck arCheck, QWidget* apParent = nullptr);
    ~tcNewPasswordDialog() override;

    QString newPassword() const;

    QLineEdit* oldField() const { return mpOld; }
    QLineEdit* newField() const { return mpNew; }
    QLineEdit* verifyField() const { return mpVerify; }
    QLabel* infoLabel() const { return mpInfo; }
    QPushButton* okButton() const { return mpOk; }

private slots:
    void on_lineEditVerifyPassword_editingFinished();

private:
    void buildForm();
    QString failedCheck() const;

    tfPasswordCheck mfCheck;
    QLineEdit* mpOld;
    QLineEdit* mpNew;
    QLineEdit* mpVerify;
    QLabel* mpInfo;
    QPushButton* mpCancel;
    QPushButton* mpOk;
};

#endif // TCNEWPASSWORDDIALOG_H
