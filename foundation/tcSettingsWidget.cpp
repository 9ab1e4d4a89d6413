/*
 * Binds input controls to settings keys and moves their values to and from a tcSettings object.
 * setupSettingsWidget must come first: it writes the key into the control's dynamic property,
 * where controlKey finds it for the static loadControl and saveControl overloads, and connects the
 * control's change signal to dirty. The base loadSettings and saveSettings do nothing; a derived
 * page puts its calls to those overloads there. Without a key or a settings object, a load or save
 * leaves control and file as they were.
 */
#include "tcSettingsWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSpinBox>

const char* const tcSettingsWidget::cpKeyProperty = "settings_key";

namespace
{
    // The control's key, or an empty text (with the warning) when it has none.
    QString controlKey(QObject* apControl, const char* apFunction)
    {
        // A null control counts as one without a key, so the callers' test for an empty key also
        // guards their use of the pointer.
        const QString lcKey = apControl ? apControl->property(tcSettingsWidget::cpKeyProperty).toString() : QString();
        if (lcKey.isEmpty())
        {
            qWarning() << apFunction << apFunction << ":"
                       << (apControl ? apControl->metaObject()->className() : "null")
                       << "does not have a" << tcSettingsWidget::cpKeyProperty << "property";
        }
        return lcKey;
    }

    const char* const cpLoad = "tcSettingsWidget::loadSettings";
    const char* const cpSave = "tcSettingsWidget::saveSettings";
}

tcSettingsWidget::tcSettingsWidget(bool abEditable, QWidget* apParent)
    : QWidget(apParent)
    , tcDebugSource()
    , mbEditable(abEditable)
{
}

tcSettingsWidget::~tcSettingsWidget() = default;

void tcSettingsWidget::loadSettings(tpSettings)
{
}

void tcSettingsWidget::saveSettings(tpSettings)
{
}

// Call it once per control: a second call replaces the key but adds another connection, so dirty
// would then be emitted twice per change.
void tcSettingsWidget::setupSettingsWidget(QObject* apControl, const char* apKey)
{
    if (!apControl)
    {
        qWarning() << "tcSettingsWidget::setupSettingsWidget: no control for key" << apKey;
        return;
    }
    // A null key is stored as an empty text, which later loads and saves report and skip.
    apControl->setProperty(cpKeyProperty, QString::fromUtf8(apKey ? apKey : ""));
    // The check box is tied to clicked, which setChecked does not emit. The signals used for the
    // other kinds also fire when loadControl changes the value, so a load can emit dirty.
    if (QSpinBox* lpSpin = qobject_cast<QSpinBox*>(apControl))
        connect(lpSpin, QOverload<int>::of(&QSpinBox::valueChanged), this, &tcSettingsWidget::dirty);
    else if (QDoubleSpinBox* lpDouble = qobject_cast<QDoubleSpinBox*>(apControl))
        connect(lpDouble, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &tcSettingsWidget::dirty);
    else if (QCheckBox* lpCheck = qobject_cast<QCheckBox*>(apControl))
        connect(lpCheck, &QCheckBox::clicked, this, &tcSettingsWidget::dirty);
    else if (QLineEdit* lpEdit = qobject_cast<QLineEdit*>(apControl))
        connect(lpEdit, &QLineEdit::textChanged, this, &tcSettingsWidget::dirty);
    else if (QComboBox* lpCombo = qobject_cast<QComboBox*>(apControl))
        connect(lpCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &tcSettingsWidget::dirty);
    else
        qWarning() << "tcSettingsWidget::setupSettingsWidget" << "tcSettingsWidget::setupSettingsWidget"
                   << ":Don't know how to deal with " << apControl->metaObject()->className();
}

// Looks for the stored number in the items' user data first, taking the first match, and then for
// the stored text among the labels. For 9600, an item with data 9600 wins over one that is only
// labelled "9600".
void tcSettingsWidget::loadControl(QComboBox* apControl, tpSettings apSettings, const QVariant& arDefault)
{
    const QString lcKey = controlKey(apControl, cpLoad);
    if (lcKey.isEmpty() || !apSettings)
        return;
    const QVariant lcValue = apSettings->value(lcKey, arDefault);
    bool lbIsInt = false;
    const int lnValue = lcValue.toInt(&lbIsInt);
    int lnIndex = -1;
    if (lbIsInt)
    {
        for (int i = 0; i < apControl->count() && lnIndex < 0; ++i)
        {
            bool lbOk = false;
            const int lnData = apControl->itemData(i, Qt::UserRole).toInt(&lbOk);
            if (lbOk && lnData == lnValue)
                lnIndex = i;
        }
    }
    // Items without numeric data (a list of baud rates, say) are found by their text.
    if (lnIndex < 0)
        lnIndex = apControl->findText(lcValue.toString(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    // With no match the index is -1, which clears the selection.
    apControl->setCurrentIndex(lnIndex);
}

void tcSettingsWidget::loadControl(QDoubleSpinBox* apControl, tpSettings apSettings, const QVariant& arDefault)
{
    const QString lcKey = controlKey(apControl, cpLoad);
    if (lcKey.isEmpty() || !apSettings)
        return;
    // The default stands in only for an absent key; text that is no number reads as 0. The box
    // then fits the value to its range and decimals.
    apControl->setValue(apSettings->value(lcKey, arDefault).toDouble());
}

void tcSettingsWidget::loadControl(QSpinBox* apControl, tpSettings apSettings, const QVariant& arDefault)
{
    const QString lcKey = controlKey(apControl, cpLoad);
    if (lcKey.isEmpty() || !apSettings)
        return;
    // A box with the range 1 to 10 turns a stored 50 into 10, and the next save writes 10.
    apControl->setValue(apSettings->value(lcKey, arDefault).toInt());
}

void tcSettingsWidget::loadControl(QLineEdit* apControl, tpSettings apSettings, const QVariant& arDefault)
{
    const QString lcKey = controlKey(apControl, cpLoad);
    if (lcKey.isEmpty() || !apSettings)
        return;
    apControl->setText(apSettings->value(lcKey, arDefault).toString());
}

void tcSettingsWidget::loadControl(QCheckBox* apControl, tpSettings apSettings, const QVariant& arDefault)
{
    const QString lcKey = controlKey(apControl, cpLoad);
    if (lcKey.isEmpty() || !apSettings)
        return;
    // Text other than empty, "0" or "false" counts as true, so a hand-written "no" ticks the box.
    apControl->setChecked(apSettings->value(lcKey, arDefault).toBool());
}

// Mirrors the combo box load: numeric user data is stored as a number, anything else as the label.
// Changing the label of an item without numeric data therefore breaks the match with files already
// saved.
void tcSettingsWidget::saveControl(QComboBox* apControl, tpSettings apSettings)
{
    const QString lcKey = controlKey(apControl, cpSave);
    if (lcKey.isEmpty() || !apSettings)
        return;
    bool lbIsInt = false;
    const int lnData = apControl->currentData(Qt::UserRole).toInt(&lbIsInt);
    if (lbIsInt)
        apSettings->setValue(lcKey, lnData);
    else
        apSettings->setValue(lcKey, apControl->currentText());
}

void tcSettingsWidget::saveControl(QDoubleSpinBox* apControl, tpSettings apSettings)
{
    const QString lcKey = controlKey(apControl, cpSave);
    if (lcKey.isEmpty() || !apSettings)
        return;
    apSettings->setValue(lcKey, apControl->value());
}

void tcSettingsWidget::saveControl(QSpinBox* apControl, tpSettings apSettings)
{
    const QString lcKey = controlKey(apControl, cpSave);
    if (lcKey.isEmpty() || !apSettings)
        return;
    apSettings->setValue(lcKey, apControl->value());
}

void tcSettingsWidget::saveControl(QLineEdit* apControl, tpSettings apSettings)
{
    const QString lcKey = controlKey(apControl, cpSave);
    if (lcKey.isEmpty() || !apSettings)
        return;
    // A cleared field is stored as an empty text, so the key exists and the next load does not
    // fall back to the default.
    apSettings->setValue(lcKey, apControl->text());
}

void tcSettingsWidget::saveControl(QCheckBox* apControl, tpSettings apSettings)
{
    const QString lcKey = controlKey(apControl, cpSave);
    if (lcKey.isEmpty() || !apSettings)
        return;
    apSettings->setValue(lcKey, apControl->isChecked());
}
