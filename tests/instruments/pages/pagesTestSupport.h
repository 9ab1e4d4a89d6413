#ifndef PAGESTESTSUPPORT_H
#define PAGESTESTSUPPORT_H

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QEvent>
#include <QMenu>
#include <QSettings>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>

#include "tcSettings.h"
#include "testWait.h"

// Points the program's settings file at a test's own file (and names the application as
// the program does, for the titles its dialogs show); restoreSettingsFile goes back.
inline QStringList& settingsFileStack()
{
    static QStringList svStack;
    return svStack;
}

inline void useSettingsFile(const QString& arFile)
{
    settingsFileStack().append(gsSettingsFile);
    gsSettingsFile = arFile;
    QCoreApplication::setApplicationName("quor");
}

inline void restoreSettingsFile()
{
    if (!settingsFileStack().isEmpty())
        gsSettingsFile = settingsFileStack().takeLast();
}

// Lets running widget animations (a line edit's clear button fades in) notice that their
// widget is gone and delete themselves, so nothing is left over when a test ends.
inline void flushDeferredDeletes()
{
    spinFor(100);
}

// Answers the next modal dialog: runs the handler on it once it is shown, then closes it
// (reject), so a blocking exec() in the code under test returns. Handlers queue up and are
// used in the order they were given, each on a modal box the one before has not answered,
// so a second handler given while the first box is still coming can never take that box.
struct tsModalAnswers
{
    std::deque<std::function<void(QWidget*)>> mvHandlers;
    QPointer<QWidget> mpLastAnswered;
    QPointer<QTimer> mpPoll;
};

inline tsModalAnswers& modalAnswers()
{
    static tsModalAnswers scAnswers;
    return scAnswers;
}

inline void answerQueuedModal()
{
    tsModalAnswers& arAnswers = modalAnswers();
    if (arAnswers.mpLastAnswered && !arAnswers.mpLastAnswered->isVisible())
        arAnswers.mpLastAnswered = nullptr;
    QWidget* lpModal = QApplication::activeModalWidget();
    if (!lpModal || lpModal == arAnswers.mpLastAnswered || arAnswers.mvHandlers.empty())
        return;
    const std::function<void(QWidget*)> lfHandler = arAnswers.mvHandlers.front();
    arAnswers.mvHandlers.pop_front();
    if (arAnswers.mvHandlers.empty())
        arAnswers.mpPoll->stop();
    arAnswers.mpLastAnswered = lpModal;
    QPointer<QWidget> lpGuard(lpModal);
    lfHandler(lpModal);
    if (!lpGuard || !lpGuard->isVisible())
        return;   // the handler answered it
    if (auto* lpDialog = qobject_cast<QDialog*>(lpModal))
        lpDialog->reject();
    else
        lpModal->close();
}

inline void answerNextModal(const std::function<void(QWidget*)>& arHandler)
{
    tsModalAnswers& arAnswers = modalAnswers();
    if (!arAnswers.mpPoll) {
        arAnswers.mpPoll = new QTimer(QCoreApplication::instance());
        arAnswers.mpPoll->setInterval(10);
        QObject::connect(arAnswers.mpPoll, &QTimer::timeout, &answerQueuedModal);
    }
    arAnswers.mvHandlers.push_back(arHandler);
    arAnswers.mpPoll->start();
}

// The entries of the popup menu that afOpen shows and runs (a context menu), read while it
// is open; the menu is closed then, so afOpen returns.
inline QStringList popupMenuTexts(const std::function<void()>& afOpen)
{
    QStringList lvTexts;
    QTimer lcPoll;
    lcPoll.setInterval(10);
    QObject::connect(&lcPoll, &QTimer::timeout, [&] {
        if (QMenu* lpMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
        {
            for (QAction* lpAction : lpMenu->actions())
                lvTexts << lpAction->text();
            lpMenu->close();
            lcPoll.stop();
        }
    });
    lcPoll.start();
    afOpen();
    return lvTexts;
}

// Every key of an ini file ("group/key"), read by a reader of its own.
inline QStringList iniKeys(const QString& arFile)
{
    QSettings lcIni(arFile, QSettings::IniFormat);
    QStringList lvKeys = lcIni.allKeys();
    lvKeys.sort();
    return lvKeys;
}

inline QVariant iniValue(const QString& arFile, const QString& arKey)
{
    QSettings lcIni(arFile, QSettings::IniFormat);
    return lcIni.value(arKey);
}

inline void setIniValue(const QString& arFile, const QString& arKey, const QVariant& arValue)
{
    QSettings lcIni(arFile, QSettings::IniFormat);
    lcIni.setValue(arKey, arValue);
}

#endif // PAGESTESTSUPPORT_H
