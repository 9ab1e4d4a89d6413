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
}

void tcWindowMessages::show(const QString& arMsg)
{
    if (mbStarting)
        emit splashMessage(arMsg, Qt::AlignRight, QColor(Qt::blue));
    else if (mpStatusBar)
        mpStatusBar->showMessage(arMsg, 3000);
}

void tcWindowMessages::flashMessage(QString arMsg)
{
    QUOR_DEBUG_OF(mrSource, 1) << arMsg;
    show(arMsg);
    if (mpLog)
        mpLog->LogMessage(arMsg);
}

void tcWindowMessages::flashError(QString arMsg)
{
    qWarning().noquote() << arMsg;
    show(arMsg);
    if (mpLog)
        mpLog->LogError(arMsg);
}

void tcWindowMessages::showAlert(QString arMsg)
{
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
