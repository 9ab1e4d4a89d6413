#ifndef TCSPINBOXDELEGATE_H
#define TCSPINBOXDELEGATE_H

#include <QItemDelegate>

/// Edits a pixel cell of the three-point table with a spin box (1 to 5000) and reports every
/// step with the column it belongs to.
class tcSpinBoxDelegate : public QItemDelegate
{
    Q_OBJECT
public:
    tcSpinBoxDelegate(bool abIsX, QObject* apParent = nullptr);

    QWidget* createEditor(QWidget* apParent, const QStyleOptionViewItem& arOption,
                          const QModelIndex& arIndex) const override;
    void setEditorData(QWidget* apEditor, const QModelIndex& arIndex) const override;
    void updateEditorGeometry(QWidget* apEditor, const QStyleOptionViewItem& arOption,
                              const QModelIndex& arIndex) const override;

signals:
    void sig_spinBox_valueChanged(int value, bool isX);

public slots:
    void slot_spinBox_valueChanged(int val);

private:
    bool mbIsX;
};

#endif // TCSPINBOXDELEGATE_H
