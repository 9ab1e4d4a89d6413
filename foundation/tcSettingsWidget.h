#ifndef TCSETTINGSWIDGET_H
#define TCSETTINGSWIDGET_H

#include <QVariant>
#include <QWidget>

#include "tcDebugSource.h"
#include "tcSettings.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QSpinBox;

// Base of the settings pages. Input controls are bound to keys (relative to the group the
// caller opened) through the dynamic property "settings_key".
class tcSettingsWidget : public QWidget, public tcDebugSource
{
    Q_OBJECT
public:
    explicit tcSettingsWidget(bool abEditable, QWidget* apParent = nullptr);
    ~tcSettingsWidget() override;

    virtual void loadSettings(tpSettings apSettings);
    virtual void saveSettings(tpSettings apSettings);

    bool isEditable() const { return mbEditable; }

    // Binds a control to a key and marks the page dirty on its changes.
    void setupSettingsWidget(QObject* apControl, const char* apKey);

    // Loading one bound control from its key (the default when the key is absent).
    static void loadControl(QComboBox* apControl, tpSettings apSettings, const QVariant& arDefault);
    static void loadControl(QDoubleSpinBox* apControl, tpSettings apSettings, const QVariant& arDefault);
    static void loadControl(QSpinBox* apControl, tpSettings apSettings, const QVariant& arDefault);
    static void loadControl(QLineEdit* apControl, tpSettings apSettings, const QVariant& arDefault);
    static void loadControl(QCheckBox* apControl, tpSettings apSettings, const QVariant& arDefault);

    // Saving one bound control under its key.
    static void saveControl(QComboBox* apControl, tpSettings apSettings);
    static void saveControl(QDoubleSpinBox* apControl, tpSettings apSettings);
    static void saveControl(QSpinBox* apControl, tpSettings apSettings);
    static void saveControl(QLineEdit* apControl, tpSettings apSettings);
    static void saveControl(QCheckBox* apControl, tpSettings apSettings);

    static const char* const cpKeyProperty; // "settings_key"

signals:
    void dirty();
    void setttingsSaved(tpSettings apS);

private:
    bool mbEditable;
};

#endif // TCSETTINGSWIDGET_H
