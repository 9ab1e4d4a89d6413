#ifndef TCEXTERNALPROGRAM_H
#define TCEXTERNALPROGRAM_H

#include <QString>

// Starts a configuration program of another maker from a path the settings hold. Only an
// existing regular file that this user may execute is started, directly (no shell, no
// arguments, no change of rights), detached from this program.
class tcExternalProgram
{
public:
    enum teResult
    {
        eStarted,
        eNotExecutable, // missing, not a regular file, or not executable
        eStartFailed,   // the system refused to run it
    };

    // Starts the program; on eStartFailed arErrorText holds the system's reason.
    static teResult start(const QString& arPath, QString& arErrorText);
    static bool isStartable(const QString& arPath);
};

#endif // TCEXTERNALPROGRAM_H
