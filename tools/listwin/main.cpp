// listwin: listens as "ListWin" and prints every trace message that arrives.
#include "local_dgram.h"
#include "runtime_dir.h"
#include "trace.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

// Set only by on_signal; volatile std::sig_atomic_t is the type a handler may write and the loop
// may read between messages.
static volatile std::sig_atomic_t stop = 0;
static void on_signal(int) { stop = 1; }

int main(int argc, char **argv)
{
    if (argc > 1 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        std::printf("usage: listwin\n"
                    "Prints the debug trace of Orkan-VX programs, one message a line,\n"
                    "until interrupted. Listens as \"%s\" in %s.\n",
                    qvx::platform::kTraceListener, qvx::platform::runtime_dir().c_str());
        return 0;
    }
    qvx::platform::DgramListener listener;
    // A failed bind ends the run with status 1 before any signal handler is installed.
    if (!listener.bind(qvx::platform::kTraceListener)) {
        std::fprintf(stderr, "listwin: cannot listen (another listwin running, or no private runtime directory)\n");
        return 1;
    }
    // Once these handlers are installed, an interrupt or termination sets stop instead of killing
    // the process, so the loop ends and main returns 0.
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    std::vector<char> msg;
    while (!stop) {
        // When receive yields nothing, the loop goes straight back to test stop, so a signal is
        // noticed between messages.
        if (!listener.receive(msg, 200))
            continue;
        // The text arrives with its terminating zero; print up to it.
        std::size_t len = strnlen(msg.data(), msg.size());
        // len stops at the first zero byte, or at the message's end when it has none, so a message
        // without its terminator still prints whole and nothing past the buffer is read.
        std::fwrite(msg.data(), 1, len, stdout);
        std::fputc('\n', stdout);
        // Flushing after every line makes each message appear at once, even when standard output
        // is a pipe or a file.
        std::fflush(stdout);
    }
    return 0;
}
