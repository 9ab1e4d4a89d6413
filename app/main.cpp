// The program quor: the operator's station of the lens index and geometry instrument.
#include <QApplication>

#include "tcProgram.h"

int main(int argc, char* argv[])
{
    // Made first and destroyed last: the log rotator and the process-wide message handler.
    tcProgram lcProgram;
    lcProgram.begin(argc, argv);
    QApplication lcApp(argc, argv);
    const int lnResult = lcProgram.run();
    lcProgram.end();
    return lnResult;
}
