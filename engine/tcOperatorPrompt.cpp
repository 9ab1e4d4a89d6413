/*
 * Answers both questions with false and logs title and text as a warning, so that a run without an
 * operator declines instead of waiting.
 */
#include "tcOperatorPrompt.h"

#include <QDebug>

tcOperatorPrompt::~tcOperatorPrompt() = default;

bool tcOperatorPrompt::askYesNo(const QString& acTitle, const QString& acText)
{
    qWarning().noquote() << "tcOperatorPrompt: nobody to ask, answering No:" << acTitle << acText;
    return false;
}

bool tcOperatorPrompt::askAbortRestart(const QString& acTitle, const QString& acText)
{
    qWarning().noquote() << "tcOperatorPrompt: nobody to ask, answering Abort:" << acTitle << acText;
    return false;
}
