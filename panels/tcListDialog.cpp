/*
 * Lays out a list above OK and Cancel buttons and ends the dialog through accept or reject.
 * setItems fills the list, and selectedItem reads the row that is current when it is called,
 * whatever way the dialog ended.
 */
#include "tcListDialog.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QVBoxLayout>

tcListDialog::tcListDialog(const QString& arTitle, QWidget* apParent)
    : QDialog(apParent)
    , mpList(new QListWidget(this))
    , mpButtonBox(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this))
{
    setObjectName(QStringLiteral("tcListDialogClass"));
    setWindowTitle(arTitle);
    mpList->setObjectName(QStringLiteral("mpList"));
    mpList->setAlternatingRowColors(true);
    mpButtonBox->setObjectName(QStringLiteral("mpButtonBox"));
    QVBoxLayout* lpLayout = new QVBoxLayout(this);
    lpLayout->setObjectName(QStringLiteral("vboxLayout"));
    lpLayout->setSpacing(6);
    lpLayout->setContentsMargins(9, 9, 9, 9);
    lpLayout->addWidget(mpList);
    lpLayout->addWidget(mpButtonBox);
    connect(mpButtonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(mpButtonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(mpList, &QListWidget::doubleClicked, this, &QDialog::accept);
}

void tcListDialog::setItems(const QStringList& arItems)
{
    mpList->clear();
    mpList->addItems(arItems);
    // Preselects the first row so that OK without a click yields a text; on an empty list there is
    // no row to select and the current item stays null.
    mpList->setCurrentRow(0);
}

QString tcListDialog::selectedItem() const
{
    const QListWidgetItem* lpItem = mpList->currentItem();
    return lpItem ? lpItem->text() : QString();
}
