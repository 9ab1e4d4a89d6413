#include "tcDebugLevelDlg.h"

#include <QHeaderView>
#include <QSet>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "tcDebugSource.h"

tcDebugLevelDlg::tcDebugLevelDlg(QWidget* apParent) : QDialog(apParent), mpTree(new QTreeWidget(this)), mbFilling(false)
{
    setWindowTitle(tr("Debug Levels"));
    mpTree->setObjectName("tree");
    mpTree->setColumnCount(2);
    mpTree->setHeaderLabels({tr("Source"), tr("Level")});
    mpTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QVBoxLayout* lpLayout = new QVBoxLayout(this);
    lpLayout->addWidget(mpTree);
    QMetaObject::connectSlotsByName(this);
}

tcDebugLevelDlg::~tcDebugLevelDlg() = default;

void tcDebugLevelDlg::showEvent(QShowEvent* apEvent)
{
    refresh();
    QDialog::showEvent(apEvent);
}

void tcDebugLevelDlg::refresh()
{
    mbFilling = true;
    mpTree->clear();
    QStringList lvNames = tcDebugSource::sourceNames();
    lvNames.removeDuplicates();
    std::sort(lvNames.begin(), lvNames.end());
    for (const QString& lcName : lvNames)
    {
        QTreeWidgetItem* lpTop = new QTreeWidgetItem(mpTree, QStringList(lcName));
        // Keys and levels are copied under the registry's lock: no pointer to a source is kept.
        for (const QPair<QString, int>& lcSource : tcDebugSource::sourceLevels(lcName))
        {
            QTreeWidgetItem* lpRow = new QTreeWidgetItem(lpTop, {lcSource.first, QString::number(lcSource.second)});
            lpRow->setFlags(lpRow->flags() | Qt::ItemIsEditable);
        }
    }
    mpTree->expandAll();
    mbFilling = false;
}

void tcDebugLevelDlg::on_tree_itemDoubleClicked(QTreeWidgetItem* apItem, int anColumn)
{
    if (apItem && apItem->parent() && anColumn == 1)
        mpTree->editItem(apItem, 1);
}

void tcDebugLevelDlg::on_tree_itemChanged(QTreeWidgetItem* apItem, int anColumn)
{
    if (mbFilling || !apItem || !apItem->parent() || anColumn != 1)
        return;
    bool lbOk = false;
    const int lnLevel = apItem->text(1).trimmed().toInt(&lbOk);
    if (lbOk)
        tcDebugSource::setDebugLevel(apItem->parent()->text(0), apItem->text(0), lnLevel);
    // The rows are rebuilt once the edit has finished.
    QMetaObject::invokeMethod(this, &tcDebugLevelDlg::refresh, Qt::QueuedConnection);
}
