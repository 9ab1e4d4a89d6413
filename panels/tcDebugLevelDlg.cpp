/*
 * Shows the debug source registry as a two-level tree, names on top and keys with their levels
 * below, and writes edited levels back. refresh() merges the registry into the existing rows and
 * runs at each show and after each edit. A double click on a level opens the editor and notes the
 * row in mpEditedItem; treeItemChanged() accepts a change of that row alone, which separates the
 * operator's edits from the changes refresh() makes.
 */
#include "tcDebugLevelDlg.h"

#include <QSet>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "tcDebugSource.h"

tcDebugLevelDlg::tcDebugLevelDlg(QWidget* apParent)
    : QDialog(apParent), mpTree(new QTreeWidget(this)), mpEditedItem(nullptr)
{
    setObjectName(QStringLiteral("tcDebugLevelDlg"));
    // Closing deletes the dialog, so it has to be created with new, and pointers to it are invalid
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(300, 500);
    setWindowTitle(tr("Debug Level Settings"));
    mpTree->setObjectName(QStringLiteral("treeWidget"));
    mpTree->setAlternatingRowColors(true);
    // No built-in trigger opens an editor; treeItemDoubleClicked() does so after checking row and
    // column.
    mpTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mpTree->setExpandsOnDoubleClick(false);
    mpTree->setColumnCount(2);
    mpTree->setHeaderLabels({ tr("Debug Source"), tr("Debug Level") });
    QVBoxLayout* lpLayout = new QVBoxLayout(this);
    lpLayout->addWidget(mpTree);
    connect(mpTree, &QTreeWidget::itemDoubleClicked, this, &tcDebugLevelDlg::treeItemDoubleClicked);
    connect(mpTree, &QTreeWidget::itemChanged, this, &tcDebugLevelDlg::treeItemChanged);
}

tcDebugLevelDlg::~tcDebugLevelDlg() = default;

void tcDebugLevelDlg::showEvent(QShowEvent* apEvent)
{
    refresh();
    QDialog::showEvent(apEvent);
}

// Finds the top-level row of a name or appends one, so repeated refreshes do not duplicate names.
QTreeWidgetItem* tcDebugLevelDlg::nameRow(const QString& arName)
{
    for (int lnRow = 0; lnRow < mpTree->topLevelItemCount(); ++lnRow)
    {
        if (mpTree->topLevelItem(lnRow)->text(0) == arName)
            return mpTree->topLevelItem(lnRow);
    }
    QTreeWidgetItem* lpRow = new QTreeWidgetItem(mpTree, QStringList(arName));
    lpRow->setFlags(lpRow->flags() & ~Qt::ItemIsEditable);
    return lpRow;
}

void tcDebugLevelDlg::refresh()
{
    // The setText() calls below emit itemChanged. With no edited item, treeItemChanged() ignores
    // them, so a refresh neither writes levels back nor calls itself again.
    mpEditedItem = nullptr;
    const QList<QString> lvAll = tcDebugSource::sourceNames();
    // The set reduces repeated names to one pass each. Its order is unspecified, and so is the
    // order in which new names are appended.
    const QSet<QString> lcNames(lvAll.cbegin(), lvAll.cend());
    for (const QString& lcName : lcNames)
    {
        QTreeWidgetItem* lpName = nameRow(lcName);
        // Keys and levels are copied under the registry's lock: no pointer to a source is kept.
        for (const QPair<QString, int>& lcSource : tcDebugSource::sourceLevels(lcName))
        {
            QTreeWidgetItem* lpRow = nullptr;
            for (int lnChild = 0; lnChild < lpName->childCount() && !lpRow; ++lnChild)
            {
                if (lpName->child(lnChild)->text(0) == lcSource.first)
                    lpRow = lpName->child(lnChild);
            }
            if (lpRow)
            {
                // Updating in place keeps the row. Sources with the same name and key share it,
                // and the last level listed is shown.
                lpRow->setText(1, QString::number(lcSource.second));
                continue;
            }
            lpRow = new QTreeWidgetItem(lpName, { lcSource.first, QString::number(lcSource.second) });
            lpRow->setFlags((lpRow->flags() | Qt::ItemIsEditable | Qt::ItemIsEnabled) & ~Qt::ItemIsSelectable);
        }
    }
    mpTree->expandAll();
}

void tcDebugLevelDlg::treeItemDoubleClicked(QTreeWidgetItem* apItem, int anCol)
{
    // Levels stand in column 1 of child rows; a name row has no parent and no level to edit.
    if (!apItem || anCol != 1 || !apItem->parent())
        return;
    mpEditedItem = apItem;
    mpTree->editItem(apItem, 1);
}

void tcDebugLevelDlg::treeItemChanged(QTreeWidgetItem* apItem, int anCol)
{
    if (!apItem || apItem != mpEditedItem)
        return;
    mpEditedItem = nullptr;
    // A text that is not a number gives level 0.
    const int lnLevel = apItem->text(anCol).trimmed().toInt();
    // The parent row holds the source name and column 0 of the item its key; together they address
    // the source.
    const QString lcName = apItem->parent() ? apItem->parent()->text(0) : QString();
    if (!lcName.isEmpty())
        tcDebugSource::setDebugLevel(lcName, apItem->text(0), lnLevel);
    // Replaces the typed text with the level the registry now reports.
    refresh();
}
