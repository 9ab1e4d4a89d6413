/*
 * While the object lives, file URLs opened through QDesktopServices are appended to a list
 * instead.
 */
#include "tcUrlRecorder.h"

#include <QDesktopServices>

tcUrlRecorder::tcUrlRecorder()
{
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open");
}

tcUrlRecorder::~tcUrlRecorder()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

void tcUrlRecorder::open(const QUrl& acUrl)
{
    mvUrls.append(acUrl);
}
