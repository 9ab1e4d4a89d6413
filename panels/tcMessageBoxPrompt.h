#ifndef TCMESSAGEBOXPROMPT_H
#define TCMESSAGEBOXPROMPT_H

#include "tcOperatorPrompt.h"

/// The engine's questions to the operator as modal message boxes.
class tcMessageBoxPrompt : public tcOperatorPrompt
{
public:
    /// Yes/No question; true for Yes, false for No or a closed box.
    bool askYesNo(const QString& acTitle, const QString& acText) override;
    /// Abort/Restart question; true for Restart, false for Abort or a closed box.
    bool askAbortRestart(const QString& acTitle, const QString& acText) override;
};

#endif // TCMESSAGEBOXPROMPT_H
