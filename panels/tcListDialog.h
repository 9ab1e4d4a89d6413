#ifndef TCLISTDIALOG_H
#define TCLISTDIALOG_H

#include <QDialog>
#include <QStringList>

class QDialogButtonBox;
class QListWidget;

// Lets the operator pick one text of a list; a double click picks and accepts.
class tcListDialog : public QDialog
{
    Q_OBJECT
public:
    explicit tcListDialog(const QString& arTitle, QWidget* apParent = nullptr);

    void setItems(const QStringList& arItems);
    QString selectedItem() const;
    QListWidget* list() const { return mpList; }

private:
    QListWidget* mpList;
    QDialogButtonBox* mpButtonBox;
};

#endif // TCLISTDIALOG_H
