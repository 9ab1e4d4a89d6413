/*
 * Turns the stored keys of one settings group into editable rows and writes back the rows that
 * were typed in. loadSettings() walks the group tree through addGroup() and addSetting(), which
 * reuse the labels and editors already in the widget tree, so it can run repeatedly. The editors
 * themselves carry the state: one dynamic property holds the full key, another the edited flag
 * that saveSettings() goes by.
 */
#include "tcMilSettingsWidget.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

namespace
{
const char* const cpGroup = "MIL";
const char* const cpKey = "key";
const char* const cpEdited = "edited";

QLabel* boldLabel(const QString& acText, QWidget* apParent)
{
    QLabel* lpLabel = new QLabel(acText, apParent);
    QFont lcFont = lpLabel->font();
    lcFont.setBold(true);
    lpLabel->setFont(lcFont);
    return lpLabel;
}

QString textOf(const QVariant& acValue)
{
    // QVariant::toString() gives an empty string for a list of several entries, so lists are
    // joined for display: a and b show as "a, b".
    if (acValue.type() == QVariant::StringList)
        return acValue.toStringList().join(QStringLiteral(", "));
    return acValue.toString();
}
} // namespace

tcMilSettingsWidget::tcMilSettingsWidget(QWidget* apParent) : tcSettingsWidget(apParent != nullptr, nullptr)
{
    setWindowTitle(tr("MIL Settings"));
    setWindowFlags(windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    QGridLayout* lpTop = new QGridLayout(this);
    lpTop->setObjectName("gridLayout_2");
    QFrame* lpFrame = new QFrame(this);
    lpFrame->setObjectName("frame");
    lpFrame->setFrameShape(QFrame::StyledPanel);
    lpFrame->setFrameShadow(QFrame::Raised);
    mpGrid = new QGridLayout(lpFrame);
    mpGrid->setObjectName("gridLayout");
    QLabel* lpParameter = boldLabel(tr("Parameter"), lpFrame);
    lpParameter->setObjectName("label");
    lpParameter->setAlignment(Qt::AlignCenter);
    QLabel* lpValue = boldLabel(tr("Value"), lpFrame);
    lpValue->setObjectName("label_2");
    lpValue->setAlignment(Qt::AlignCenter);
    mpGrid->addWidget(lpParameter, 0, 0);
    mpGrid->addWidget(lpValue, 0, 1);
    QDialogButtonBox* lpButtons = new QDialogButtonBox(QDialogButtonBox::Apply | QDialogButtonBox::Reset, this);
    lpButtons->setObjectName("buttonBox");
    lpTop->addWidget(lpFrame, 0, 0);
    lpTop->addWidget(lpButtons, 1, 0);
    // The rows must exist before the page is shown; the same call later serves the Reset button.
    loadSettings(getSettings());
    connect(lpButtons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, [this]() { saveSettings(getSettings()); });
    connect(lpButtons->button(QDialogButtonBox::Reset), &QPushButton::clicked, this, [this]() { loadSettings(getSettings()); });
}

tcMilSettingsWidget::~tcMilSettingsWidget()
{
    // The child editors are still alive here, as QWidget's destructor deletes them after this
    // body. The virtual call resolves to this class's own saveSettings().
    saveSettings(getSettings());
}

void tcMilSettingsWidget::loadSettings(tpSettings apSettings)
{
    if (!apSettings)
        apSettings = getSettings();
    addGroup(QLatin1String(cpGroup), apSettings);
    QLabel* lpNone = findChild<QLabel*>("noSettings");
    // The slash in the pattern leaves out the label of the top group, which addGroup() has just
    // made sure of. The page therefore counts as empty only when there is neither a child group
    // nor an editor.
    const bool lbEmpty = findChildren<QLabel*>(QRegularExpression("^group:MIL/")).isEmpty() &&
                         findChildren<QLineEdit*>().isEmpty();
    if (lbEmpty && !lpNone)
    {
        lpNone = boldLabel(tr("No Settings defined"), mpGrid->parentWidget());
        lpNone->setObjectName("noSettings");
        mpGrid->addWidget(lpNone, mpGrid->rowCount(), 0, 1, 2);
    }
    else if (!lbEmpty && lpNone)
    {
        // Keys were stored since the page was opened empty.
        delete lpNone;
    }
}

void tcMilSettingsWidget::addGroup(const QString& acGroup, tpSettings apSettings)
{
    // mvGroupPath mirrors the group nesting of the settings object, which does not include the
    // widget's labels. Both are pushed on entry and popped on exit, so each recursion leaves them
    // as it found them; an early return in between would shift the keys of all later rows.
    mvGroupPath.append(acGroup);
    const QString lcPath = mvGroupPath.join('/');
    // A group shown once keeps its label; a reload only refreshes and adds.
    const QString lcLabelName = QStringLiteral("group:") + lcPath;
    if (!findChild<QLabel*>(lcLabelName))
    {
        QLabel* lpLabel = boldLabel(acGroup, mpGrid->parentWidget());
        lpLabel->setObjectName(lcLabelName);
        mpGrid->addWidget(lpLabel, mpGrid->rowCount(), 0);
    }
    apSettings->beginGroup(acGroup);
    for (const QString& lcKey : apSettings->childKeys())
        addSetting(lcKey, apSettings->value(lcKey));
    for (const QString& lcChild : apSettings->childGroups())
        addGroup(lcChild, apSettings);
    apSettings->endGroup();
    mvGroupPath.removeLast();
}

void tcMilSettingsWidget::addSetting(const QString& acKey, const QVariant& acValue)
{
    const QString lcFullKey = mvGroupPath.join('/') + '/' + acKey;
    QLineEdit* lpEditor = findEditor(lcFullKey);
    if (!lpEditor)
    {
        QWidget* lpFrame = mpGrid->parentWidget();
        QLabel* lpLabel = new QLabel(acKey, lpFrame);
        lpEditor = new QLineEdit(lpFrame);
        lpLabel->setBuddy(lpEditor);
        lpEditor->setProperty(cpKey, lcFullKey);
        lpEditor->setToolTip(lcFullKey);
        // textEdited fires for the operator's typing but not for setText(), so filling the row
        // does not mark it as edited.
        connect(lpEditor, &QLineEdit::textEdited, lpEditor, [lpEditor]() { lpEditor->setProperty(cpEdited, true); });
        const int lnRow = mpGrid->rowCount();
        mpGrid->addWidget(lpLabel, lnRow, 0);
        mpGrid->addWidget(lpEditor, lnRow, 1);
    }
    // An existing editor is overwritten too, which is how Reset discards typed text. Clearing the
    // flag then keeps a later save from writing the value back.
    lpEditor->setText(textOf(acValue));
    lpEditor->setProperty(cpEdited, false);
}

QLineEdit* tcMilSettingsWidget::findEditor(const QString& acFullKey) const
{
    // Editors are matched by their full key, since the same short key may occur in several groups.
    for (QLineEdit* lpEditor : findChildren<QLineEdit*>())
        if (lpEditor->property(cpKey).toString() == acFullKey)
            return lpEditor;
    return nullptr;
}

void tcMilSettingsWidget::saveSettings(tpSettings apSettings)
{
    if (!apSettings)
        apSettings = getSettings();
    apSettings->beginGroup(QLatin1String(cpGroup));
    for (QLineEdit* lpEditor : findChildren<QLineEdit*>())
    {
        if (!lpEditor->property(cpEdited).toBool())
            continue;
        // The stored key starts with "MIL/", four characters that beginGroup() already supplies:
        // "MIL/camera/gain" is written as "camera/gain" inside the group.
        apSettings->setValue(lpEditor->property(cpKey).toString().mid(4), lpEditor->text());
        lpEditor->setProperty(cpEdited, false);
    }
    apSettings->endGroup();
    // Emitted on each save, even when no row was edited.
    emit setttingsSaved(apSettings);
}
