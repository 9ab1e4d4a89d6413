#ifndef TCSETTINGSSESSION_H
#define TCSETTINGSSESSION_H

class QWidget;
class tcSettingsAppliers;
class tcSettingsDlg;
class tcTempMonitor;
class tcWidgetGraph;
class tcWidgetWR;

// One opening of the settings dialog from the window's Settings entry: the dialog's change
// signals go to the window's appliers for as long as the dialog lives (each group is applied
// while Close runs, before the next is written), the recorder's readings reach its sensor
// table, and once it is closed the window-wide settings are applied again and a changed
// application mode asks for a restart.
class tcSettingsSession
{
public:
    struct tsParts
    {
        QWidget* mpWindow = nullptr;            // the dialog's parent; offers the devices to its pages
        tcSettingsAppliers* mpAppliers = nullptr;
        tcWidgetWR* mpWidgetWR = nullptr;
        tcWidgetGraph* mpWidgetGraph = nullptr;
        tcTempMonitor* mpTempMonitor = nullptr;
    };

    // Opens the dialog (editable as far as abExpert allows), runs it and applies the result.
    static void run(bool abExpert, const tsParts& arParts);
    // The connections that live as long as the dialog.
    static void connectDialog(tcSettingsDlg* apDialog, const tsParts& arParts);
};

#endif // TCSETTINGSSESSION_H
