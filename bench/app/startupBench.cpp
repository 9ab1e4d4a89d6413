// Start-up of the program as a whole process, as the operator meets it: from exec to its
// main window mapped on a virtual display (an Xvfb this benchmark starts), on the demo
// workspace with the command line the run script uses (-inifile, -internal, -pbfile), beside
// a minimal Qt widgets program measured in the same run, alternately. For each: the median
// and every run's time, the shared libraries the process has loaded and its resident memory
// once it has gone idle after the window mapped. The machine's load is printed beside them.
// Targets: the program's median at most 1.5 times the minimal program's, at most 110 MiB
// resident, and no library loaded that it does not use (the list beyond the minimal
// program's is printed).
// Usage: bench_startup [runs of each, default 7]
#include <QCoreApplication>
#include <QFile>
#include <QSet>
#include <QStringList>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "appBenchSupport.h"

namespace
{
using tcClock = std::chrono::steady_clock;

// Returns "?" when /proc/loadavg can't be opened, so the report still prints on a system without
// it.
QString loadAverage()
{
    QFile lcFile(QStringLiteral("/proc/loadavg"));
    if (!lcFile.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    // Fields 0 to 2 are the 1, 5 and 15 minute averages: "0.52 0.58 0.59 1/389 1234" gives "0.52
    // 0.58 0.59".
    return QString::fromLatin1(lcFile.readAll()).section(QLatin1Char(' '), 0, 2);
}

// An X server of our own on a display it picks; stopped with the object.
class tcVirtualDisplay
{
public:
    // Starts the server and blocks until it has reported its display number through a pipe. If the
    // pipe, the fork or the server's start fails, mcName stays empty, which main takes as "no
    // display".
    tcVirtualDisplay()
    {
        int lvPipe[2];
        if (pipe(lvPipe) != 0)
            return;
        mnPid = fork();
        if (mnPid == 0)
        {
            close(lvPipe[0]);
            // The pipe is made without close-on-exec, so its write end stays open across execlp
            // and the server can be told its descriptor number as text.
            const QByteArray lcFd = QByteArray::number(lvPipe[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", lcFd.constData(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            // Reached when execlp fails. _exit skips the exit handlers inherited from the parent,
            // and ending the child closes the last write end, which ends the parent's read.
            _exit(127);
        }
        // The parent must drop its own write end. Otherwise read would not see end of file when
        // the server dies without writing a number, and the loop below would block.
        close(lvPipe[1]);
        QByteArray lcNumber;
        char c = 0;
        // The number arrives as a line, so "99" and a newline become the name ":99". After a
        // failed fork mnPid is -1 and nothing is read.
        while (mnPid > 0 && read(lvPipe[0], &c, 1) == 1 && c != '\n')
            lcNumber.append(c);
        close(lvPipe[0]);
        if (!lcNumber.isEmpty())
            mcName = ":" + lcNumber;
    }
    ~tcVirtualDisplay()
    {
        if (mnPid > 0)
        {
            kill(mnPid, SIGTERM);
            // Reaps the server, so the destructor returns once it has really ended and no zombie
            // is left.
            waitpid(mnPid, nullptr, 0);
        }
    }
    QByteArray name() const { return mcName; }

private:
    pid_t mnPid = -1;
    QByteArray mcName;
};

// Result of one start. An empty mcError marks a run that counts; the libraries and memory are
// filled in for such runs alone, and mnMs stays -1 while no matching window has been seen.
struct tsRun
{
    double mnMs = -1;
    double mnCpuMs = -1;   // processor time of the process when its window mapped
    int mnLibraries = 0;
    double mnRssMiB = 0;
    // Full paths, kept as a set so that main can subtract one program's libraries from the
    // other's.
    QSet<QString> mcLibraries;
    QString mcError;
};

// Asks the server for the title and waits for the answer. The result is empty when the request
// fails, for instance because the window is already gone.
QString windowTitle(xcb_connection_t* apX, xcb_window_t anWindow)
{
    // The length is counted in units of 4 bytes, so up to 4096 bytes of title are read.
    const xcb_get_property_cookie_t lcCookie =
        xcb_get_property(apX, 0, anWindow, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024);
    xcb_get_property_reply_t* lpReply = xcb_get_property_reply(apX, lcCookie, nullptr);
    if (!lpReply)
        return QString();
    const QString lcTitle = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(lpReply)),
                                              xcb_get_property_value_length(lpReply));
    // xcb hands the reply over to the caller, and the text has been copied into lcTitle by now.
    free(lpReply);
    return lcTitle;
}

// Collects the paths in the process's memory map that contain ".so". A library is usually mapped
// in several pieces, one line for each, and the set reduces these to one entry.
QSet<QString> loadedLibraries(pid_t anPid)
{
    QSet<QString> lcLibraries;
    QFile lcMaps(QStringLiteral("/proc/%1/maps").arg(anPid));
    if (!lcMaps.open(QIODevice::ReadOnly))
        return lcLibraries;
    for (const QByteArray& lcLine : lcMaps.readAll().split('\n'))
    {
        const int lnPath = lcLine.indexOf('/');
        const QString lcPath = lnPath < 0 ? QString() : QString::fromLocal8Bit(lcLine.mid(lnPath));
        if (lcPath.contains(QLatin1String(".so")))
            lcLibraries.insert(lcPath);
    }
    return lcLibraries;
}

double residentOf(pid_t anPid)
{
    QFile lcStatus(QStringLiteral("/proc/%1/status").arg(anPid));
    if (!lcStatus.open(QIODevice::ReadOnly))
        return -1;
    // The value is given in kB: "VmRSS: 112640 kB" yields 112640 / 1024 = 110 MiB.
    for (const QByteArray& lcLine : lcStatus.readAll().split('\n'))
        if (lcLine.startsWith("VmRSS:"))
            return lcLine.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// User plus system time of the process in clock ticks, or -1 when it can't be read. Both waitIdle
// and startOnce use it.
long cpuTicksOf(pid_t anPid)
{
    QFile lcStat(QStringLiteral("/proc/%1/stat").arg(anPid));
    if (!lcStat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray lcText = lcStat.readAll();
    // The second field is the program's name in parentheses and may itself hold spaces or
    // parentheses, so splitting starts after the last ")". Index 0 is then the state, the third
    // field, and indexes 11 and 12 are fields 14 and 15, user and system time.
    const QList<QByteArray> lvFields = lcText.mid(lcText.lastIndexOf(')') + 2).split(' ');
    return lvFields.size() > 12 ? lvFields.at(11).toLong() + lvFields.at(12).toLong() : -1;
}

// Waits (at most 10 s) until the process has used no processor time for 300 ms.
void waitIdle(pid_t anPid)
{
    const auto lcEnd = tcClock::now() + std::chrono::seconds(10);
    long lnLast = cpuTicksOf(anPid);
    int lnQuiet = 0;
    // Six equal readings in a row, 50 ms apart, make the 300 ms; a changed reading starts the
    // count again. Two failed readings are both -1 and count as equal, so an unreadable process
    // doesn't hold the loop until the deadline.
    while (lnQuiet < 6 && tcClock::now() < lcEnd)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const long lnNow = cpuTicksOf(anPid);
        lnQuiet = lnNow == lnLast ? lnQuiet + 1 : 0;
        lnLast = lnNow;
    }
}

// One start: exec to the first window mapped whose title contains acTitle.
tsRun startOnce(xcb_connection_t* apX, const QByteArray& acDisplay, const QStringList& alCommand, const QString& acTitle)
{
    tsRun lcRun;
    std::vector<QByteArray> lvArgs;
    for (const QString& lcArg : alCommand)
        lvArgs.push_back(QFile::encodeName(lcArg));
    // execv wants a null-terminated array of pointers. They point into the byte arrays of lvArgs,
    // so they are taken after that vector has stopped growing, and it must live until the child
    // has called execv.
    std::vector<char*> lvArgv;
    for (QByteArray& lcArg : lvArgs)
        lvArgv.push_back(lcArg.data());
    lvArgv.push_back(nullptr);

    // Taken before the fork, so the cost of creating the process is part of the measured time.
    const auto lcStart = tcClock::now();
    const pid_t lnPid = fork();
    if (lnPid == 0)
    {
        setenv("DISPLAY", acDisplay.constData(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        // The program's own messages would drown the figures.
        const int lnNull = open("/dev/null", O_WRONLY);
        dup2(lnNull, STDOUT_FILENO);
        dup2(lnNull, STDERR_FILENO);
        execv(lvArgv[0], lvArgv.data());
        _exit(127);
    }
    if (lnPid < 0)
    {
        lcRun.mcError = QStringLiteral("fork failed");
        return lcRun;
    }
    const auto lcEnd = lcStart + std::chrono::seconds(60);
    pollfd lcPoll{xcb_get_file_descriptor(apX), POLLIN, 0};
    while (lcRun.mnMs < 0 && lcRun.mcError.isEmpty())
    {
        if (tcClock::now() > lcEnd)
            lcRun.mcError = QStringLiteral("no window within 60 s");
        else if (waitpid(lnPid, nullptr, WNOHANG) == lnPid)
        {
            lcRun.mcError = QStringLiteral("the program ended before its window mapped");
            // waitpid has already reaped the child here, so the function must not go on to the
            // kill below: the process number may belong to another process by then. A timeout, in
            // contrast, does go on, because that child still has to be stopped.
            return lcRun;
        }
        // Waits for X events for at most 20 ms, so the deadline and the child's exit are still
        // checked when nothing arrives.
        poll(&lcPoll, 1, 20);
        // Empties xcb's queue completely. Waiting for the reply in windowTitle can move events
        // from the socket into that queue, where poll would not notice them.
        while (xcb_generic_event_t* lpEvent = xcb_poll_for_event(apX))
        {
            // Read before the title is fetched, so that round trip to the server is not added to
            // the result.
            const auto lcAt = tcClock::now();
            // The mask removes the top bit, which marks events sent by another client. The test of
            // mnMs keeps the first matching window when more follow.
            if ((lpEvent->response_type & 0x7f) == XCB_MAP_NOTIFY && lcRun.mnMs < 0)
            {
                const auto* lpMap = reinterpret_cast<xcb_map_notify_event_t*>(lpEvent);
                if (windowTitle(apX, lpMap->window).contains(acTitle))
                {
                    lcRun.mnMs = std::chrono::duration<double, std::milli>(lcAt - lcStart).count();
                    // Ticks to milliseconds: 45 ticks at 100 per second are 450 ms.
                    lcRun.mnCpuMs = cpuTicksOf(lnPid) * 1000.0 / double(sysconf(_SC_CLK_TCK));
                }
            }
            free(lpEvent);
        }
    }
    if (lcRun.mcError.isEmpty())
    {
        // Must come before the two readings below, since libraries and memory can still grow after
        // the window has mapped.
        waitIdle(lnPid);
        lcRun.mcLibraries = loadedLibraries(lnPid);
        lcRun.mnLibraries = lcRun.mcLibraries.size();
        lcRun.mnRssMiB = residentOf(lnPid);
    }
    // Asks the program to end, and after 5 s forces it. Either way it is reaped before the
    // function returns, so the next start doesn't share the machine with this one.
    kill(lnPid, SIGTERM);
    const auto lcKillBy = tcClock::now() + std::chrono::seconds(5);
    while (waitpid(lnPid, nullptr, WNOHANG) != lnPid)
    {
        if (tcClock::now() > lcKillBy)
        {
            kill(lnPid, SIGKILL);
            waitpid(lnPid, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return lcRun;
}

// Takes a copy because it sorts. Seven values give the one at index 3; an even count gives the
// mean of the middle two, so 300 and 340 give 320. No values give -1.
double median(std::vector<double> avValues)
{
    if (avValues.empty())
        return -1;
    std::sort(avValues.begin(), avValues.end());
    const size_t n = avValues.size();
    return n % 2 ? avValues[n / 2] : (avValues[n / 2 - 1] + avValues[n / 2]) / 2;
}

struct tsProgram
{
    const char* mpLabel;
    QStringList mlCommand;
    QString mcTitle;
    std::vector<tsRun> mvRuns;

    // The member pointer selects which figure of tsRun is used, wall time by default or processor
    // time. Failed runs are left out, so the median may rest on fewer runs than were made.
    double medianMs(double tsRun::*apField = &tsRun::mnMs) const
    {
        std::vector<double> lvMs;
        for (const tsRun& lcRun : mvRuns)
            if (lcRun.mcError.isEmpty())
                lvMs.push_back(lcRun.*apField);
        return median(lvMs);
    }
    void print() const
    {
        std::printf("%s:\n  exec to main window mapped, ms:", mpLabel);
        for (const tsRun& lcRun : mvRuns)
            std::printf(" %.0f", lcRun.mnMs);
        // Libraries and memory are those of the last run, not medians. mvRuns must not be empty
        // here, which main ensures by making at least one run.
        const tsRun& lcLast = mvRuns.back();
        std::printf("\n  median %.0f ms (processor time by then %.0f ms); shared libraries loaded %d; resident after "
                    "start-up %.1f MiB\n",
                    medianMs(), medianMs(&tsRun::mnCpuMs), lcLast.mnLibraries, lcLast.mnRssMiB);
        for (const tsRun& lcRun : mvRuns)
            if (!lcRun.mcError.isEmpty())
                std::printf("  ERROR: %s\n", qPrintable(lcRun.mcError));
    }
};
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication lcApp(argc, argv);
    // Text that is not a number reads as 0 and is raised to 1, which keeps the calls of back() on
    // the runs valid.
    const int lnRuns = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    tcBenchWorkspace lcWorkspace;
    if (!lcWorkspace.isValid())
    {
        std::fprintf(stderr, "no demo workspace: %s\n", qPrintable(lcWorkspace.error()));
        return 1;
    }
    tcVirtualDisplay lcDisplay;
    // xcb_connect reports failure through a connection in an error state rather than a null
    // pointer, hence both tests below.
    xcb_connection_t* lpX = lcDisplay.name().isEmpty() ? nullptr : xcb_connect(lcDisplay.name().constData(), nullptr);
    if (!lpX || xcb_connection_has_error(lpX))
    {
        std::fprintf(stderr, "no virtual display (is Xvfb installed?)\n");
        return 1;
    }
    const xcb_window_t lnRoot = xcb_setup_roots_iterator(xcb_get_setup(lpX)).data->root;
    // Reports the mapping of the root's direct children, whichever client made them. No window
    // manager is started on this display, so the programs' top-level windows remain such children.
    const uint32_t lnMask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(lpX, lnRoot, XCB_CW_EVENT_MASK, &lnMask);
    // Sends the request out of xcb's buffer before the first program starts; polling for events
    // alone would not send it.
    xcb_flush(lpX);

    std::printf("load average before: %s\n", qPrintable(loadAverage()));
    tsProgram lcMinimal{"minimal Qt widgets program",
                        {QString::fromUtf8(QUOR_MINIMAL_WINDOW_FILE), QStringLiteral("minimal reference window")},
                        QStringLiteral("minimal reference window"), {}};
    // The main window's title ends with the settings file: the splash screen does not count.
    tsProgram lcQuor{"quor on the demo workspace",
                     {QString::fromUtf8(QUOR_PROGRAM_FILE), QStringLiteral("-inifile"), lcWorkspace.settingsFile(),
                      QStringLiteral("-internal"), QStringLiteral("-pbfile"), lcWorkspace.recording()},
                     lcWorkspace.settingsFile(), {}};
    // The two programs take turns and one ends before the next starts, so a slow change in the
    // machine's load touches both alike.
    for (int i = 0; i < lnRuns; ++i)
        for (tsProgram* lpProgram : {&lcMinimal, &lcQuor})
            lpProgram->mvRuns.push_back(startOnce(lpX, lcDisplay.name(), lpProgram->mlCommand, lpProgram->mcTitle));
    lcMinimal.print();
    lcQuor.print();
    std::printf("quor / minimal, median: %.2f (target at most 1.5); processor time %.2f; resident target at most "
                "110 MiB\n",
                lcQuor.medianMs() / lcMinimal.medianMs(), lcQuor.medianMs(&tsRun::mnCpuMs) / lcMinimal.medianMs(&tsRun::mnCpuMs));
    // The difference of the two last runs' sets. A set has no fixed order, so the list is sorted
    // to make the output of two benchmark runs comparable.
    QStringList lcBeyond = (lcQuor.mvRuns.back().mcLibraries - lcMinimal.mvRuns.back().mcLibraries).values();
    std::sort(lcBeyond.begin(), lcBeyond.end());
    std::printf("libraries quor loads beyond the minimal program (%d):\n", int(lcBeyond.size()));
    for (const QString& lcPath : lcBeyond)
        std::printf("  %s\n", qPrintable(lcPath));
    std::printf("load average after: %s\n", qPrintable(loadAverage()));
    // Done while the server still runs; lcDisplay's destructor stops it when main returns.
    xcb_disconnect(lpX);
    return 0;
}
