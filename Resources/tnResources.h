#ifndef TNRESOURCES_H
#define TNRESOURCES_H

#include <QStringList>

// The program's pictures, compiled in under ":/Resources/".
namespace tnResources
{
// Registers the pictures with Qt's resource system. Widgets that show them call it before
// loading one; it is cheap and safe to call again, from any thread.
void initialize();

// Every picture the program loads, as resource paths (":/Resources/...").
QStringList pictureNames();
}

#endif // TNRESOURCES_H
