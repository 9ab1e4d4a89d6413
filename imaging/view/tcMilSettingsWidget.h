#ifndef TCMILSETTINGSWIDGET_H
#define TCMILSETTINGSWIDGET_H

#include <QStringList>

#include "tcSettingsWidget.h"

class QGridLayout;
class QLineEdit;

// A plain editor of the settings group "MIL" and its child groups: one row a key, a label
// and a line edit carrying the full key. Apply stores the edited values, Reset reloads,
// closing the window stores too. Values the operator did not edit are left as stored, so
// lists and other values without a single-text form survive opening the page.
class tcMilSettingsWidget : public tcSettingsWidget
{
    Q_OBJECT
public:
    explicit tcMilSettingsWidget(QWidget* apParent = nullptr);
    ~tcMilSettingsWidget() override;

    void loadSettings(tpSettings apSettings) override;
    void saveSettings(tpSettings apSettings) override;
    void addGroup(const QString& acGroup, tpSettings apSettings);
    void addSetting(const QString& acKey, const QVariant& acValue);
    QLineEdit* findEditor(const QString& acFullKey) const;

private:
    QGridLayout* mpGrid;
    QStringList mvGroupPath;
};

#endif // TCMILSETTINGSWIDGET_H
