#ifndef TCURLRECORDER_H
#define TCURLRECORDER_H

#include <QList>
#include <QObject>
#include <QUrl>

// While it lives, what the program hands to the desktop to open as a file or folder (a
// report to view, a folder to show) is recorded here instead of opened.
class tcUrlRecorder : public QObject
{
    Q_OBJECT
public:
    tcUrlRecorder();
    ~tcUrlRecorder() override;

    QList<QUrl> mvUrls;

public slots:
    void open(const QUrl& acUrl);
};

#endif // TCURLRECORDER_H
