#ifndef PANELSTESTSUPPORT_H
#define PANELSTESTSUPPORT_H

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <ostream>

#include "tcSettings.h"
#include "testWait.h"

inline void PrintTo(const QString& arText, std::ostream* apOut)
{
    *apOut << '"' << arText.toStdString() << '"';
}

// One modal window the driver met, with the texts the operator would read.
struct tcModalSeen
{
    QString msClass;
    QString msTitle;
    QString msText;
    QStringList mvButtons;
};

// Answers modal windows (message boxes, input, list and file dialogs) one after the other,
// from a queue of handlers, and records what each one showed. A window with no handler left
// is recorded and rejected, so a test never hangs on an unexpected box.
class tcModalDriver : public QObject
{
public:
    typedef std::function<void(QWidget*)> tfHandler;

    tcModalDriver()
    {
        mcPoll.setInterval(5);
        QObject::connect(&mcPoll, &QTimer::timeout, [this] { poll(); });
        mcPoll.start();
    }

    void then(const tfHandler& arHandler) { mvHandlers.append(arHandler); }
    // Clicks the standard button of the next message box.
    void thenButton(QMessageBox::StandardButton aeButton)
    {
        then([aeButton](QWidget* apWidget) {
            if (auto* lpBox = qobject_cast<QMessageBox*>(apWidget))
                if (QAbstractButton* lpButton = lpBox->button(aeButton))
                    lpButton->click();
        });
    }
    // Chooses a file in the next file dialog (an empty name cancels it).
    void thenFile(const QString& arFile)
    {
        then([arFile](QWidget* apWidget) {
            auto* lpDialog = qobject_cast<QFileDialog*>(apWidget);
            if (!lpDialog || arFile.isEmpty())
                return;
            lpDialog->selectFile(arFile);
            // The full path typed into the name field, as an operator would type it.
            if (QLineEdit* lpName = lpDialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                lpName->setText(arFile);
            static_cast<QDialog*>(lpDialog)->accept();   // QFileDialog::accept checks the name
        });
    }

    const QList<tcModalSeen>& seen() const { return mvSeen; }
    int pending() const { return mvHandlers.size(); }

private:
    void poll()
    {
        QWidget* lpModal = QApplication::activeModalWidget();
        // Every window handled here is hidden before poll returns, so a visible modal window
        // is a new showing (also of the same dialog object run again).
        if (!lpModal || !lpModal->isVisible())
            return;
        tcModalSeen lcSeen;
        lcSeen.msClass = QString::fromLatin1(lpModal->metaObject()->className());
        lcSeen.msTitle = lpModal->windowTitle();
        if (auto* lpBox = qobject_cast<QMessageBox*>(lpModal))
        {
            lcSeen.msText = lpBox->text();
            for (QAbstractButton* lpButton : lpBox->buttons())
                lcSeen.mvButtons.append(lpButton->text().remove(QLatin1Char('&')));
        }
        mvSeen.append(lcSeen);
        QPointer<QWidget> lpGuard(lpModal);
        if (!mvHandlers.isEmpty())
            mvHandlers.takeFirst()(lpModal);
        if (!lpGuard || !lpGuard->isVisible())
            return;
        if (auto* lpDialog = qobject_cast<QDialog*>(lpModal))
            lpDialog->reject();
        else
            lpModal->close();
    }

    QTimer mcPoll;
    QList<tfHandler> mvHandlers;
    QList<tcModalSeen> mvSeen;
};

// The program's settings file for one test, in a folder of its own.
class tcSettingsScope
{
public:
    explicit tcSettingsScope(const QString& arFile) : msPrevious(gsSettingsFile)
    {
        gsSettingsFile = arFile;
        QCoreApplication::setApplicationName(QStringLiteral("quor"));
    }
    ~tcSettingsScope() { gsSettingsFile = msPrevious; }

private:
    QString msPrevious;
};

// Lets deferred deletions and widget animations end before a test finishes.
inline void flushEvents()
{
    spinFor(50);
}

#endif // PANELSTESTSUPPORT_H
