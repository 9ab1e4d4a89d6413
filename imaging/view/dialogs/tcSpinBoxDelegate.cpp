/*
 * Gives a table cell a spin box editor and passes its value changes on with mbIsX, which is fixed
 * at construction, so X and Y cells need a delegate each.
 */
#include "tcSpinBoxDelegate.h"

#include <QSpinBox>

tcSpinBoxDelegate::tcSpinBoxDelegate(bool abIsX, QObject* apParent) : QItemDelegate(apParent), mbIsX(abIsX)
{
}

QWidget* tcSpinBoxDelegate::createEditor(QWidget* apParent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    QSpinBox* lpEditor = new QSpinBox(apParent);
    lpEditor->setRange(1, 5000);
    connect(lpEditor, QOverload<int>::of(&QSpinBox::valueChanged), this, &tcSpinBoxDelegate::slot_spinBox_valueChanged);
    return lpEditor;
}

void tcSpinBoxDelegate::setEditorData(QWidget* apEditor, const QModelIndex& arIndex) const
{
    // The editor is already connected, so loading any value but its starting 1 also sends the
    // signal. An empty cell reads as 0 and is raised to 1.
    if (QSpinBox* lpSpin = qobject_cast<QSpinBox*>(apEditor))
        lpSpin->setValue(arIndex.model()->data(arIndex, Qt::EditRole).toInt());
}

void tcSpinBoxDelegate::updateEditorGeometry(QWidget* apEditor, const QStyleOptionViewItem& arOption,
                                             const QModelIndex&) const
{
    apEditor->setGeometry(arOption.rect);
}

void tcSpinBoxDelegate::slot_spinBox_valueChanged(int val)
{
    emit sig_spinBox_valueChanged(val, mbIsX);
}
