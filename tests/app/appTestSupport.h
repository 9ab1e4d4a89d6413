#ifndef APPTESTSUPPORT_H
#define APPTESTSUPPORT_H

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include "pagesTestSupport.h"

// Answers every modal message box while it exists, with OK (or its escape button), and
// keeps the texts in the order they came. Other modal windows are rejected and noted by
// their title.
class tcBoxRecorder
{
public:
    tcBoxRecorder()
    {
        mpTimer = new QTimer(QCoreApplication::instance());
        mpTimer->setInterval(10);
        QObject::connect(mpTimer, &QTimer::timeout, [this] { answer(); });
        mpTimer->start();
    }
    ~tcBoxRecorder() { delete mpTimer; }
    QStringList texts() const { return mvTexts; }

private:
    void answer()
    {
        QWidget* lpModal = QApplication::activeModalWidget();
        if (!lpModal || !lpModal->isVisible())
            return;
        if (auto* lpBox = qobject_cast<QMessageBox*>(lpModal))
        {
            mvTexts << lpBox->text();
            lpBox->done(QMessageBox::Ok);
            return;
        }
        mvTexts << QStringLiteral("window: ") + lpModal->windowTitle();
        if (auto* lpDialog = qobject_cast<QDialog*>(lpModal))
            lpDialog->reject();
        else
            lpModal->close();
    }

    QPointer<QTimer> mpTimer;
    QStringList mvTexts;
};

// The number of threads of this process.
inline int threadCount()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

#endif // APPTESTSUPPORT_H
