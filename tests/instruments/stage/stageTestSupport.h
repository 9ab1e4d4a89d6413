#ifndef STAGETESTSUPPORT_H
#define STAGETESTSUPPORT_H

#include <QString>
#include <QVector>

#include "testWait.h"

#include <string>
#include <vector>

struct tsIoStatus
{
    int mnCh;
    QString mcCmd;
    QString mcResult;
};

// Index of the first entry at or after anFrom equal to arWanted, or -1.
inline int indexOf(const std::vector<std::string> &arList, const std::string &arWanted, size_t anFrom = 0)
{
    for (size_t i = anFrom; i < arList.size(); ++i) {
        if (arList[i] == arWanted)
            return static_cast<int>(i);
    }
    return -1;
}

#endif // STAGETESTSUPPORT_H
