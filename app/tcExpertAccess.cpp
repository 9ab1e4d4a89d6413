/*
 * Turns a request for expert mode into one signal carrying the outcome, sig_setExpertMode, which
 * the main window applies. Switching on from the menu passes through a password check against the
 * settings; switching off and the command line go straight to the signal. The mode itself is not
 * held here.
 */
#include "tcExpertAccess.h"

#include <QAction>
#include <QCoreApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QWidget>

const char* const tcExpertAccess::cpPasswordKey = "Password";
const char* const tcExpertAccess::cpDefaultPasswordKey = "defaultPassword";

tcExpertAccess::tcExpertAccess(QAction* apExpertAction, QWidget* apDialogParent, QObject* apParent)
    : QObject(apParent), tcDebugSource("quor"), mpExpertAction(apExpertAction), mpDialogParent(apDialogParent)
{
}

tcExpertAccess::~tcExpertAccess() {}

bool tcExpertAccess::checkPassword(tpSettings apSettings, const QString& acEntered)
{
    if (!apSettings || acEntered.isEmpty())
        return false;
    // Only the foundation's check reads a stored password: its text is never compared here.
    const QString lcOwn = QString::fromLatin1(cpPasswordKey);
    // A stored own password shuts out the default: with both present, only the one under
    // "Password" is accepted.
    const QString lcKey = apSettings->hasPassword(lcOwn) ? lcOwn : QString::fromLatin1(cpDefaultPasswordKey);
    return apSettings->checkPassword(lcKey, acEntered);
}

bool tcExpertAccess::passwordStored(tpSettings apSettings)
{
    return apSettings
        && (apSettings->hasPassword(QString::fromLatin1(cpPasswordKey))
            || apSettings->hasPassword(QString::fromLatin1(cpDefaultPasswordKey)));
}

void tcExpertAccess::CheckEnableExpert(bool abExpert)
{
    QUOR_DEBUG(1) << "quor::CheckEnableExpert" << abExpert;
    if (!abExpert)
    {
        emit sig_setExpertMode(false);
        return;
    }
    bool lbOk = false;
    const QString lcEntered = QInputDialog::getText(mpDialogParent, QCoreApplication::applicationName(), tr("Password:"),
                                                    QLineEdit::Password, QString(), &lbOk);
    // Cancelling leaves lbOk false, so it ends like a wrong entry: message shown, mode off.
    bool lbExpert = lbOk && checkPassword(getSettings(), lcEntered);
    if (!lbExpert)
    {
        // The click has already checked the entry. setChecked emits toggled but not triggered, so
        // this slot, wired to triggered, is not entered again.
        if (mpExpertAction)
            mpExpertAction->setChecked(false);
        emit sig_flashMessage("Invalid password...");
    }
    emit sig_setExpertMode(lbExpert);
}

void tcExpertAccess::enableFromCommandLine()
{
    qInfo() << "Expert mode enabled from the command line (-internal)";
    if (mpExpertAction)
        mpExpertAction->setChecked(true);
    emit sig_setExpertMode(true);
}
