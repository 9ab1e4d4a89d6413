#ifndef TCDEBUGLEVELDLG_H
#define TCDEBUGLEVELDLG_H

#include <QDialog>

class QTreeWidget;
class QTreeWidgetItem;

/// Lists the live debug sources by name with their keys and levels; a level edited here
/// applies at once to the sources of that name and key (it is not written to the settings).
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
    void on_tree_itemDoubleClicked(QTreeWidgetItem* apItem, int anColumn);
    void on_tree_itemChanged(QTreeWidgetItem* apItem, int anColumn);

private:
    QTreeWidget* mpTree;
    bool mbFilling;
};

#endif // TCDEBUGLEVELDLG_H
