#ifndef TCRECORDINGPROMPT_H
#define TCRECORDINGPROMPT_H

#include <QString>
#include <QStringList>

#include "tcOperatorPrompt.h"

// Answers every question of the engine with No / Abort, as nobody at the station would, and
// keeps each as "title|text" in the order asked.
class tcRecordingPrompt : public tcOperatorPrompt
{
public:
    bool askYesNo(const QString& acTitle, const QString& acText) override
    {
        mvAsked << acTitle + "|" + acText;
        return false;
    }
    bool askAbortRestart(const QString& acTitle, const QString& acText) override
    {
        mvAsked << acTitle + "|" + acText;
        return false;
    }

    QStringList mvAsked;
};

#endif // TCRECORDINGPROMPT_H
