#ifndef TCXYDIRECTION_H
#define TCXYDIRECTION_H

#include <QMetaType>

// The four directions of a relative stage move. The stage interface knows them as
// tcXYCtrlInterface::teDirection; the peak optimiser and the alignment panel ask for moves
// with them.
class tcXYDirection
{
public:
    enum teDirection { eXMinus = 1, eXPlus = 2, eYMinus = 3, eYPlus = 4 };

    // Registers the type under "tcXYDirection::teDirection" and "tcXYCtrlInterface::teDirection".
    static void registerMetaType();
};

Q_DECLARE_METATYPE(tcXYDirection::teDirection)

#endif // TCXYDIRECTION_H
