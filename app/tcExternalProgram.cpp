/*
 * Checks a path, then launches it as a detached process, reporting the outcome as a code plus the
 * system's error text.
 */
#include "tcExternalProgram.h"

#include <QFileInfo>
#include <QProcess>

bool tcExternalProgram::isStartable(const QString& arPath)
{
    if (arPath.isEmpty())
        return false;
    const QFileInfo lcInfo(arPath);
    // Directories can carry the execute permission too, so isFile has to rule them out.
    return lcInfo.exists() && lcInfo.isFile() && lcInfo.isExecutable();
}

tcExternalProgram::teResult tcExternalProgram::start(const QString& arPath, QString& arErrorText)
{
    arErrorText.clear();
    if (!isStartable(arPath))
        return eNotExecutable;
    QProcess lcProcess;
    lcProcess.setProgram(QFileInfo(arPath).absoluteFilePath());
    lcProcess.setArguments(QStringList());
    if (lcProcess.startDetached())
        return eStarted;
    arErrorText = lcProcess.errorString();
    return eStartFailed;
}
