#ifndef TCEXPERTACCESS_H
#define TCEXPERTACCESS_H

#include <QObject>
#include <QPointer>
#include <QString>

#include "tcDebugSource.h"
#include "tcSettings.h"

class QAction;
class QWidget;

/// Who may switch the window's expert mode on. The operator's own password is kept under
/// "Password"; while none is stored there, the installation's default expert password is
/// accepted, which the installation supplies under "defaultPassword". Both are stored as the
/// settings store passwords and only ever checked, never read back; with neither present,
/// expert mode comes only from the command line. Expert mode itself is not stored.
class tcExpertAccess : public QObject, public tcDebugSource
{
    Q_OBJECT
public:
    static const char* const cpPasswordKey;         ///< "Password"
    static const char* const cpDefaultPasswordKey;  ///< "defaultPassword"

    /// apExpertAction: the checkable menu entry that shows the mode; apDialogParent: parent of
    /// the password question.
    tcExpertAccess(QAction* apExpertAction, QWidget* apDialogParent, QObject* apParent = nullptr);
    ~tcExpertAccess() override;

    /// True when the text is the password in force (exact, case-sensitive).
    static bool checkPassword(tpSettings apSettings, const QString& acEntered);
    /// True when a password is in force (the operator's own or the installation's default).
    static bool passwordStored(tpSettings apSettings);

public slots:
    /// The menu entry was switched: on asks for the password, off asks nothing.
    void CheckEnableExpert(bool abExpert);
    /// "-internal" on the command line: expert mode without a password, written to the log.
    void enableFromCommandLine();

signals:
    void sig_setExpertMode(bool abExpert);
    void sig_flashMessage(QString acText);

private:
    QPointer<QAction> mpExpertAction;
    QPointer<QWidget> mpDialogParent;
};

#endif // TCEXPERTACCESS_H
