/*
 * Gives the report writers' base class its constructor and destructor.
 */
#include "tcFileIO.h"

tcFileIO::tcFileIO(QObject* apParent) : QObject(apParent), tcDebugSource()
{
}

tcFileIO::~tcFileIO() = default;
