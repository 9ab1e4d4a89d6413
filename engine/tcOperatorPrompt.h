#ifndef TCOPERATORPROMPT_H
#define TCOPERATORPROMPT_H

#include <QString>

/// Questions the engine puts to the operator. The default shows modal message boxes;
/// tests install their own answers.
class tcOperatorPrompt
{
public:
    virtual ~tcOperatorPrompt();

    /// Yes/No question; true for Yes, false for No or a closed box.
    virtual bool askYesNo(const QString& acTitle, const QString& acText);
    /// Abort/Restart question; true for Restart, false for Abort or a closed box.
    virtual bool askAbortRestart(const QString& acTitle, const QString& acText);
};

#endif // TCOPERATORPROMPT_H
