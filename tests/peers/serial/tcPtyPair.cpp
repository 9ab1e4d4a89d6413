/*
 * Opens both ends of a pseudo-terminal and keeps their descriptors until unplug() or destruction.
 * The constructor works on local descriptors and fills the members only after its last step has
 * succeeded, so a failure on the way leaves them at -1, which isValid() reports as no pair.
 * unplug() sets them back to -1, so a second call closes nothing.
 */
#include "tcPtyPair.h"

#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

void makeRaw(int anFd)
{
    struct termios lsTio;
    if (tcgetattr(anFd, &lsTio) != 0)
        return;
    cfmakeraw(&lsTio);
    // With both at 0 a read returns at once with whatever is there, even nothing.
    lsTio.c_cc[VMIN] = 0;
    lsTio.c_cc[VTIME] = 0;
    tcsetattr(anFd, TCSANOW, &lsTio);
}

} // namespace

tcPtyPair::tcPtyPair(const std::string &arLinkPath)
{
    const int lnMaster = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (lnMaster < 0)
        return;
    char lcName[128];
    if (grantpt(lnMaster) != 0 || unlockpt(lnMaster) != 0 || ptsname_r(lnMaster, lcName, sizeof lcName) != 0) {
        close(lnMaster);
        return;
    }
    const int lnSlave = open(lcName, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (lnSlave < 0) {
        close(lnMaster);
        return;
    }
    makeRaw(lnSlave);
    if (!arLinkPath.empty()) {
        // symlink() fails when the name exists, so a link left by an earlier pair has to go first.
        unlink(arLinkPath.c_str());
        if (symlink(lcName, arLinkPath.c_str()) != 0) {
            close(lnSlave);
            close(lnMaster);
            return;
        }
        mcLinkPath = arLinkPath;
    }
    mnMasterFd = lnMaster;
    mnSlaveFd = lnSlave;
    mcSlavePath = lcName;
}

tcPtyPair::~tcPtyPair()
{
    unplug();
}

void tcPtyPair::unplug()
{
    // Only once: a fresh pair may own the link by now.
    if (!mcLinkPath.empty() && mnMasterFd >= 0)
        unlink(mcLinkPath.c_str());
    if (mnSlaveFd >= 0)
        close(mnSlaveFd);
    if (mnMasterFd >= 0)
        close(mnMasterFd);
    mnSlaveFd = mnMasterFd = -1;
}

std::string tcPtyPair::makeTempDir()
{
    const char *lpBase = std::getenv("TMPDIR");
    std::string lcTemplate = std::string(lpBase && *lpBase ? lpBase : "/tmp") + "/quor-pty-XXXXXX";
    // mkdtemp() replaces the X characters in place, so the string then holds the real name.
    if (!mkdtemp(lcTemplate.data()))
        return std::string();
    return lcTemplate;
}

int tcPtyPair::waitingAtTerminal() const
{
    int lnWaiting = 0;
    if (mnSlaveFd < 0 || ioctl(mnSlaveFd, FIONREAD, &lnWaiting) != 0)
        return 0;
    return lnWaiting;
}

int tcPtyPair::waitingAtTerminalAfterArrival() const
{
    if (mnSlaveFd < 0)
        return 0;
    // A poll that finds nothing to read first waits for the writes still on their way.
    struct pollfd lsPoll = {mnSlaveFd, POLLIN, 0};
    poll(&lsPoll, 1, 0);
    return waitingAtTerminal();
}
