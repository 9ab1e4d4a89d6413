/*
 * Runs a modal prompt with a label, a line edit and OK and Cancel buttons. getText() fills in the
 * fields, blocks until the dialog is closed and reads the line edit, so one dialog object can be
 * used again with other texts.
 */
#include "tcInputDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

tcInputDialog::tcInputDialog(QWidget* apParent)
    : QDialog(apParent)
    , mpLabel(new QLabel(this))
    , mpLineEdit(new QLineEdit(this))
    , mpButtonBox(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this))
{
    setWindowTitle(tr("Input"));
    mpLabel->setObjectName(QStringLiteral("label"));
    mpLineEdit->setObjectName(QStringLiteral("lineEdit"));
    mpButtonBox->setObjectName(QStringLiteral("buttonBox"));
    QVBoxLayout* lpLayout = new QVBoxLayout(this);
    lpLayout->setObjectName(QStringLiteral("verticalLayout"));
    lpLayout->addWidget(mpLabel);
    lpLayout->addWidget(mpLineEdit);
    lpLayout->addWidget(mpButtonBox);
    connect(mpButtonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(mpButtonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QString tcInputDialog::getText(const QString& arTitle, const QString& arLabel, QLineEdit::EchoMode aeMode,
                               const QString& arText, bool* apOk)
{
    setWindowTitle(arTitle);
    mpLabel->setText(arLabel);
    mpLineEdit->setText(arText);
    mpLineEdit->setEchoMode(aeMode);
    // exec() runs its own event loop, so other events are still handled while the caller waits.
    const bool lbAccepted = exec() == QDialog::Accepted;
    // An accepted empty line and a cancelled dialog both return an empty text; apOk tells them
    // apart.
    if (apOk)
        *apOk = lbAccepted;
    return lbAccepted ? mpLineEdit->text() : QString();
}

void tcInputDialog::setValidator(const QValidator* apValidator)
{
    // The line edit does not take ownership, so the validator has to outlive its use here. It
    // stays set for later getText() calls.
    mpLineEdit->setValidator(apValidator);
}

QString tcInputDialog::text() const
{
    return mpLineEdit->text();
}
