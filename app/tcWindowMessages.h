#ifndef TCWINDOWMESSAGES_H
#define TCWINDOWMESSAGES_H

#include <QColor>
#include <QObject>
#include <QString>
#include <QTimer>

class QStatusBar;
class tcDebugSource;
class tcLogWidget;

// Where every message of the window and of the components wired to it goes: onto the
// splash screen while the window starts, into the status bar (3 s) afterwards, and always
// into the log window and the program log. Alerts also open a modal warning box.
// An error keeps the status bar for its whole time: a message that comes meanwhile waits
// and is shown when the error's time is over (only the latest one that waited).
class tcWindowMessages : public QObject
{
    Q_OBJECT

public:
    tcWindowMessages(const tcDebugSource& arSource, QStatusBar* apStatusBar, tcLogWidget* apLog,
                     QObject* apParent = nullptr);

    // True from the window's construction to the end of its initialisation.
    bool isStarting() const { return mbStarting; }
    void setStarting(bool abStarting) { mbStarting = abStarting; }
    QString logFileName() const { return msLogFileName; }
    // The log window is going: from now on messages reach the program log only.
    void detachLog() { mpLog = nullptr; }
    // How long a text stays on the status bar (ms).
    static constexpr int cnShowMs = 3000;

public slots:
    void flashMessage(QString arMsg);
    void flashError(QString arMsg);
    void showAlert(QString arMsg);
    void slot_logFileOpened(QString arFilename);

signals:
    void splashMessage(QString arMsg, int anAlignment = Qt::AlignLeft, QColor acColor = Qt::black);

private:
    void show(const QString& arMsg, bool abError);
    void showWaiting();

    const tcDebugSource& mrSource;
    QStatusBar* mpStatusBar;
    tcLogWidget* mpLog;
    bool mbStarting = true;
    QString msLogFileName;
    QTimer mcErrorShown;       // runs while an error is on the status bar
    QString msWaiting;         // the message that came while it was
};

#endif // TCWINDOWMESSAGES_H
