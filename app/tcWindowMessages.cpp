/*
 * Sends a message to the program log, to the log window and to the screen. The public slots do the
 * logging themselves and leave the screen to show(), which picks the splash signal or the status
 * bar. An error starts mcErrorShown; while it runs, show() parks ordinary messages in msWaiting,
 * and its timeout calls showWaiting() to bring up the parked one.
 */
#include "tcWindowMessages.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QMessageBox>
#include <QStatusBar>

#include "tcDebugSource.h"
#include "tcLogWidget.h"

tcWindowMessages::tcWindowMessages(const tcDebugSource& arSource, QStatusBar* apStatusBar, tcLogWidget* apLog,
                                   QObject* apParent)
    : QObject(apParent)
    , mrSource(arSource)
    , mpStatusBar(apStatusBar)
    , mpLog(apLog)
{
    mcErrorShown.setSingleShot(true);
    mcErrorShown.setInterval(cnShowMs);
    connect(&mcErrorShown, &QTimer::timeout, this, &tcWindowMessages::showWaiting);
}

void tcWindowMessages::show(const QString& arMsg, bool abError)
{
    if (mbStarting)
    {
        emit splashMessage(arMsg, Qt::AlignRight, QColor(Qt::blue));
        return;
    }
    if (!mpStatusBar)
        return;
    // A message that comes 1 s after an error waits the remaining 2 s; another one in that time
    // overwrites it.
    if (!abError && mcErrorShown.isActive())
    {
        msWaiting = arMsg;
        return;
    }
    mpStatusBar->showMessage(arMsg, cnShowMs);
    if (abError)
    {
        // A new error drops the waiting message, and start() on a running timer begins the full
        // 3000 ms again.
        msWaiting.clear();
        mcErrorShown.start();
    }
}

void tcWindowMessages::showWaiting()
{
    if (mpStatusBar && !msWaiting.isEmpty())
        mpStatusBar->showMessage(msWaiting, cnShowMs);
    msWaiting.clear();
}

void tcWindowMessages::flashMessage(QString arMsg)
{
    QUOR_DEBUG_OF(mrSource, 1) << arMsg;
    show(arMsg, false);
    if (mpLog)
        mpLog->LogMessage(arMsg);
}

void tcWindowMessages::flashError(QString arMsg)
{
    qWarning().noquote() << arMsg;
    show(arMsg, true);
    if (mpLog)
        mpLog->LogError(arMsg);
}

void tcWindowMessages::showAlert(QString arMsg)
{
    // Logged and shown first, because exec() below does not return until the box is closed.
    flashError(arMsg);
    QMessageBox lcBox(QMessageBox::Warning, QCoreApplication::applicationName(), arMsg, QMessageBox::Ok,
                      QApplication::activeWindow());
    lcBox.setTextFormat(Qt::RichText);
    lcBox.setWindowFlags(lcBox.windowFlags() | Qt::WindowStaysOnTopHint);
    lcBox.exec();
}

void tcWindowMessages::slot_logFileOpened(QString arFilename)
{
    msLogFileName = arFilename;
    flashMessage(tr("Log file %1 opened").arg(arFilename));
}
