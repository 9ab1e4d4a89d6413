#ifndef TCDEBUGLEVELDLG_H
#define TCDEBUGLEVELDLG_H

#include <QDialog>

class QTreeWidget;
class QTreeWidgetItem;

/// Lists the registered debug sources by name with their keys and levels; a level edited
/// here applies at once to the source of that name and key (it is not written to the
/// settings). Rows of sources destroyed while the dialog is open stay until it closes.
class tcDebugLevelDlg : public QDialog
{
    Q_OBJECT
public:
    explicit tcDebugLevelDlg(QWidget* apParent = nullptr);
    ~tcDebugLevelDlg() override;

    QTreeWidget* tree() const { return mpTree; }

public slots:
    void refresh();

protected:
    void showEvent(QShowEvent* apEvent) override;

private slots:
    void treeItemDoubleClicked(QTreeWidgetItem* apItem, int anCol);
    void treeItemChanged(QTreeWidgetItem* apItem, int anCol);

private:
    QTreeWidgetItem* nameRow(const QString& arName);

    QTreeWidget* mpTree;
    QTreeWidgetItem* mpEditedItem;
};

#endif // TCDEBUGLEVELDLG_H
