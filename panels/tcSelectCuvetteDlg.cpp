/*
 * Lets the operator confirm or change a cuvette ID taken from the groups of a settings file. The
 * constructor builds the form, fills the combo box and then connects the signals, so filling it
 * triggers no slot. The text of mpCurrent is the selection itself: picking an entry rewrites it,
 * and cuvetteId() and cuvetteType() start from it. A load failure is remembered in mbFailed, which
 * exec() checks before showing anything.
 */
#include "tcSelectCuvetteDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

tcSelectCuvetteDlg::tcSelectCuvetteDlg(const QString& arPath, const QString& arCuvetteId, QWidget* apParent)
    : QDialog(apParent), mbFailed(false)
{
    buildForm();
    setWindowTitle(tr("Verify Cuvette ID"));
    // Must come before loadCuvettes(), which reads this label and takes NONE to mean that no ID
    // was given.
    mpCurrent->setText(arCuvetteId.isEmpty() ? QStringLiteral("NONE") : arCuvetteId);
    loadCuvettes(arPath);
    const int lnIndex = mpCombo->findText(arCuvetteId, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (!arCuvetteId.isEmpty() && lnIndex >= 0)
        mpCombo->setCurrentIndex(lnIndex);
    // Continue stays disabled until the check box is ticked; unticking it disables the button
    // again.
    mpContinue->setEnabled(false);
    connect(mpContinue, &QPushButton::clicked, this, &tcSelectCuvetteDlg::slot_pushbuttonContinue);
    // activated() reports the operator's choices, not changes made by setCurrentIndex(), and fires
    // even when the same entry is picked again.
    connect(mpCombo, QOverload<int>::of(&QComboBox::activated), this, &tcSelectCuvetteDlg::slot_pushbuttonModify);
    connect(mpCorrect, &QCheckBox::clicked, mpContinue, &QPushButton::setEnabled);
}

void tcSelectCuvetteDlg::buildForm()
{
    setWindowTitle(tr("Cuvette Selection"));
    mpCaption = new QLabel(tr("Cuvette selected: "), this);
    mpCaption->setObjectName(QStringLiteral("label_2"));
    QFont lcFont = mpCaption->font();
    lcFont.setPointSize(10);
    mpCaption->setFont(lcFont);
    mpCurrent = new QLabel(QStringLiteral("NONE"), this);
    mpCurrent->setObjectName(QStringLiteral("label_currCuvette"));
    mpCombo = new QComboBox(this);
    mpCombo->setObjectName(QStringLiteral("comboBoxCuvetteId"));
    mpCorrect = new QCheckBox(tr("Cuvette ID is Correct"), this);
    mpCorrect->setObjectName(QStringLiteral("checkBoxCorrect"));
    mpContinue = new QPushButton(tr("Continue"), this);
    mpContinue->setObjectName(QStringLiteral("pushButtonContinue"));
    // Keeps the Enter key from accepting the dialog through this button.
    mpContinue->setAutoDefault(false);

    QHBoxLayout* lpLabels = new QHBoxLayout();
    lpLabels->addWidget(mpCaption);
    lpLabels->addWidget(mpCurrent, 1);
    QHBoxLayout* lpButtons = new QHBoxLayout();
    lpButtons->addWidget(mpCorrect);
    lpButtons->addStretch(1);
    lpButtons->addWidget(mpContinue);
    QGridLayout* lpGrid = new QGridLayout(this);
    // The empty rows 0, 2 and 4 share the spare height equally and so space out the three filled
    // rows.
    lpGrid->setRowStretch(0, 1);
    lpGrid->addLayout(lpLabels, 1, 0);
    lpGrid->setRowStretch(2, 1);
    lpGrid->addWidget(mpCombo, 3, 0);
    lpGrid->setRowStretch(4, 1);
    lpGrid->addLayout(lpButtons, 5, 0);
}

void tcSelectCuvetteDlg::fail(const QString& arTitle, const QString& arText)
{
    // The parent serves as the box's owner because this dialog is not visible yet; the call blocks
    // until the operator answers, so a failing constructor returns only after that.
    QMessageBox::warning(parentWidget(), arTitle, arText, QMessageBox::Ok);
    mbFailed = true;
    setResult(QDialog::Rejected);
}

void tcSelectCuvetteDlg::loadCuvettes(const QString& arPath)
{
    if (arPath.isEmpty())
    {
        fail(tr("File empty"), tr("Please define cuvette types in initialization file. [%1]").arg(arPath));
        return;
    }
    if (!QFileInfo(arPath).isFile())
    {
        fail(tr("File not found"), tr("Unable to open cuvettes file [%1]").arg(arPath));
        return;
    }
    tpSettings lpFile = tcSettings::getSettings(arPath);
    // Every cuvette is offered here, whether or not its region of interest is valid.
    for (const QString& lcGroup : lpFile->childGroups())
        mpCombo->addItem(lcGroup, QVariant::fromValue(tpCuvetteType(new tcCuvetteType(lcGroup, lpFile))));
    // Without a given ID the first group becomes the selection. If the file has no groups, the
    // combo box has no current entry and the label ends up empty.
    if (mpCurrent->text() == QLatin1String("NONE"))
    {
        mpCombo->setCurrentIndex(0);
        mpCurrent->setText(mpCombo->currentText());
    }
}

int tcSelectCuvetteDlg::exec()
{
    // The base exec() would show the dialog, so the failure has to be caught before it.
    if (mbFailed)
        return QDialog::Rejected;
    return QDialog::exec();
}

QString tcSelectCuvetteDlg::cuvetteId() const
{
    return mpCurrent->text();
}

tpCuvetteType tcSelectCuvetteDlg::cuvetteType() const
{
    // Looks up the label's ID, not the combo box's current entry. An ID that is not among the
    // entries yields a default-constructed tpCuvetteType, which callers must expect.
    const int lnIndex = mpCombo->findText(cuvetteId(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (lnIndex < 0)
        return tpCuvetteType();
    return mpCombo->itemData(lnIndex).value<tpCuvetteType>();
}

void tcSelectCuvetteDlg::slot_pushbuttonContinue()
{
    done(QDialog::Accepted);
}

void tcSelectCuvetteDlg::slot_pushbuttonModify()
{
    mpCurrent->setText(mpCombo->currentText());
}
