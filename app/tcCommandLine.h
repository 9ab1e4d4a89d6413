#ifndef TCCOMMANDLINE_H
#define TCCOMMANDLINE_H

#include <QString>
#include <QStringList>

// The program's own command-line options, read before the application object exists.
// Options are case-sensitive and may come in any order; anything else (Qt's own options
// among them) is left for the application object.
//   -internal...      (any argument that begins so) expert mode without password
//   -adddbgtid        (exactly) the thread id in every log line
//   -inifile... PATH  the settings file to use instead of the default one
//   -pbfile... PATH   a recorded gauge file to play back after start-up
// An option that needs a path is ignored when it is the last argument.
class tcCommandLine
{
public:
    // The arguments as main gets them; the first one is the program.
    static tcCommandLine parse(int anArgc, const char* const* apArgv);
    static tcCommandLine parse(const QStringList& arArgs);

    bool internal() const { return mbInternal; }
    bool addDebugTaskId() const { return mbAddDebugTaskId; }
    QString iniFile() const { return msIniFile; }
    QString playbackFile() const { return msPlaybackFile; }
    // The program file's base name (the prefix of the log files).
    QString executableBaseName() const { return msBaseName; }

private:
    bool mbInternal = false;
    bool mbAddDebugTaskId = false;
    QString msIniFile;
    QString msPlaybackFile;
    QString msBaseName;
};

#endif // TCCOMMANDLINE_H
