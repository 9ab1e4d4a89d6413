// simgauge: runs a simulated gauge until interrupted.
//   simgauge [--port N] [--bind ADDR] [--rate HZ] [--discovery SERIAL]
#include "tcSimGauge.h"
#include "tcSimGaugeResponder.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {
// A signal handler may portably write only a type like this one.
volatile std::sig_atomic_t gbQuit = 0;
void onSignal(int) { gbQuit = 1; }
} // namespace

int main(int argc, char** argv)
{
    uint16_t port = 0;
    std::string bind = "127.0.0.1";
    // Negative means not given, because 0 is a real setting: it streams without pacing.
    double rate = -1;
    long serial = -1;
    // Arguments are taken in pairs: an unknown name is skipped with its value, and a lone last
    // argument is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--port"))
            port = uint16_t(std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--bind"))
            bind = argv[i + 1];
        else if (!std::strcmp(argv[i], "--rate"))
            rate = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--discovery"))
            serial = std::atol(argv[i + 1]);
    }
    tcSimGauge gauge;
    if (!gauge.start(port, bind)) {
        std::fprintf(stderr, "simgauge: cannot listen on %s:%u\n", bind.c_str(), port);
        return 1;
    }
    if (rate >= 0)
        gauge.setRecordRate(rate);
    tcSimGaugeResponder responder;
    // The gauge keeps serving even when discovery cannot start.
    if (serial >= 0 && !responder.start(uint32_t(serial), gauge.port(), "OTG-S1"))
        std::fprintf(stderr, "simgauge: discovery responder not started\n");
    std::printf("%u\n", gauge.port());
    // Output to a pipe is buffered, so without the flush a parent process waiting for the port
    // would not see it.
    std::fflush(stdout);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    while (!gbQuit)
        ::usleep(100000);
    return 0;
}
