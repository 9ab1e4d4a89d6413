#ifndef TCINPUTDIALOG_H
#define TCINPUTDIALOG_H

#include <QDialog>
#include <QLineEdit>

class QDialogButtonBox;
class QLabel;
class QValidator;

// Asks for one line of text.
class tcInputDialog : public QDialog
{
    Q_OBJECT
public:
    explicit tcInputDialog(QWidget* apParent = nullptr);

    // Runs the dialog; the text when accepted, an empty text otherwise.
    QString getText(const QString& arTitle, const QString& arLabel, QLineEdit::EchoMode aeMode = QLineEdit::Normal,
                    const QString& arText = QString(), bool* apOk = nullptr);
    void setValidator(const QValidator* apValidator);
    QString text() const;
    QLineEdit* lineEdit() const { return mpLineEdit; }

private:
    QLabel* mpLabel;
    QLineEdit* mpLineEdit;
    QDialogButtonBox* mpButtonBox;
};

#endif // TCINPUTDIALOG_H
