#ifndef TCOPERATORPROMPT_H
#define TCOPERATORPROMPT_H

#include <QString>

/// Questions the engine puts to the operator. The widget layer's views give the engine one
/// that shows modal message boxes (tcMessageBoxPrompt); tests install their own answers.
/// This base asks nobody: it answers No and Abort.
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
