/*
 * qvx-send MAILSLOT MESSAGE...: sends requests to an Orkan-VX viewer in
 * companion mode the way a launching IDE does: it waits (up to a time-out)
 * until the viewer's mailslot exists, then writes each MESSAGE as one
 * message with its terminating zero byte. With --launch it first starts the
 * viewer with MAILSLOT as its whole command line (argument 0, in place of
 * the program name). IDE authors use it to try their requests, and as the
 * reference of what their IDE must do; the --help text says it all.
 *
 * Exit status: 0 every message delivered (with --wait: the viewer's own
 * status); 1 the mailslot did not appear in time, a message could not be
 * delivered, or the viewer could not be started; 2 usage.
 */
#include "mailslot.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <getopt.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

/* The longest message text: the viewer reads 260 bytes, the zero included. */
constexpr std::size_t kMaxText = 259;
// Pause between retries, both while waiting for the mailslot to appear and while a write keeps
// failing. With the default 10 s time-out that allows about 10000 / 50 = 200 tries.
constexpr int kPollMs = 50;

// Prints the help to `out`. main passes stdout for --help (exit 0) and stderr after an unknown
// option (exit 2).
void usage(FILE *out)
{
    std::fputs("usage: qvx-send [--launch[=PROGRAM] [--wait]] [--timeout=SECONDS] MAILSLOT MESSAGE...\n"
               "\n"
               "Sends each MESSAGE to the Orkan-VX viewer that reads MAILSLOT, as an IDE\n"
               "that uses the viewer as its help window does.\n"
               "\n"
               "  MAILSLOT   the mailslot name exactly as the viewer was given it:\n"
               "             \\\\.\\mailslot\\NAME (NAME: no \"/\", not \".\" or \"..\"). Quote it\n"
               "             in a shell: '\\\\.\\mailslot\\klt'. The name \\\\.\\mailslot\\klt makes\n"
               "             the viewer open the KLT help (klt.qpk) as its home page; any\n"
               "             other name opens the Qbench tutorial.\n"
               "  MESSAGE    one request, at most 259 bytes of UTF-8 text:\n"
               "               \"1 \"        show the contents pane\n"
               "               \"2 \"        show the keyword index pane\n"
               "               \"3 \"        show the help favorites pane\n"
               "               \"4 \"        show the index results pane\n"
               "               \"5 \"        show the search window\n"
               "               \"2 WORD\"    look WORD up in the keyword index\n"
               "               \"5 TEXT\"    run a full-text search for TEXT\n"
               "               \"CLOSE\"     close the viewer (even while it is hidden)\n"
               "             A number is followed by exactly one space; the argument is\n"
               "             trimmed of white space at both ends, so \"1\" (no space) and\n"
               "             \"close\" (lower case) are ignored, and so is an argument after\n"
               "             1, 3 or 4. The viewer never answers.\n"
               "\n"
               "Options:\n"
               "  --launch[=PROGRAM]  first start the viewer in companion mode: PROGRAM\n"
               "                      (default: Orkan-VX beside qvx-send) with MAILSLOT as\n"
               "                      argument 0 and no other argument. When the mailslot\n"
               "                      is already read by a running viewer, nothing is started\n"
               "                      and the messages go to that viewer.\n"
               "  --wait              with --launch: after sending, wait until the viewer\n"
               "                      ends and exit with its status\n"
               "  --timeout=SECONDS   how long to wait for the mailslot to exist and for a\n"
               "                      full mailslot to take a message (default 10)\n"
               "  --help              this text\n"
               "\n"
               "What an IDE must do (this program does exactly that):\n"
               "  1. Start the viewer with the program file given separately and a command\n"
               "     line made of the mailslot name alone (argument 0 = MAILSLOT). A viewer\n"
               "     started so runs in companion mode: its close box only hides it.\n"
               "     (Orkan-VX --mailslot MAILSLOT does the same for launchers that must\n"
               "     keep the program name in argument 0.)\n"
               "  2. Wait until the mailslot exists (the viewer makes it at start-up).\n"
               "  3. Write each request as one message, with its terminating zero byte.\n"
               "  4. Send CLOSE when the IDE ends.\n"
               "The viewer reads one message a second, in the order sent; while it rebuilds\n"
               "its search index it reads none, and the messages wait. A message longer than\n"
               "260 bytes is dropped alone. The mailslot holds about ten messages between two\n"
               "reads; a write to a full mailslot fails and is tried again (up to --timeout).\n"
               "If the name is already in use when the viewer starts, that viewer runs\n"
               "stand-alone and reads no mailslot.\n"
               "On Linux a mailslot is a datagram socket named NAME in the private runtime\n"
               "directory ($QVX_RUNTIME_DIR, else $XDG_RUNTIME_DIR/orkan-vx, else\n"
               "/tmp/orkan-vx-UID); a program of the same user may write to it directly.\n"
               "\n"
               "Exit status: 0 every message delivered (with --wait: the viewer's status),\n"
               "1 the mailslot did not appear in time, a message was not delivered or the\n"
               "viewer could not be started, 2 usage.\n",
               out);
}

/* Orkan-VX in the directory of this program. */
std::string default_viewer()
{
    // One byte is kept back in the buffer. readlink adds no terminating zero, so only the returned
    // length n is used to build the string below.
    std::vector<char> path(4096);
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
    // If the executable's path cannot be read, the bare name is returned. execv does no PATH
    // search, so that name is then looked up relative to the current directory.
    if (n <= 0)
        return "Orkan-VX";
    std::string self(path.data(), static_cast<std::size_t>(n));
    const std::size_t slash = self.rfind('/');
    // The directory of this executable is kept and the fixed viewer name is appended. Example:
    // /opt/bin/qvx-send gives /opt/bin/ followed by that name. A path without a slash gives "./"
    // followed by it.
    return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/Orkan-VX";
}

/* Starts `program` with argv = {mailslot}; -1 when it cannot be started. */
pid_t launch(const std::string &program, const std::string &mailslot)
{
    // The gate pipe carries back an exec failure. Both ends are close-on-exec, so a successful
    // execv closes the child's write end and the parent reads end of file. A failed execv leaves
    // that end open, and the child writes its errno into it.
    int gate[2];
    if (pipe2(gate, O_CLOEXEC) != 0)
        return -1;
    // If fork fails, both pipe ends are closed before returning -1, so nothing leaks. errno is
    // still fork's for the caller's message.
    const pid_t pid = fork();
    if (pid < 0) {
        close(gate[0]);
        close(gate[1]);
        return -1;
    }
    if (pid == 0) {
        // Argument 0 is the mailslot name itself and there is no other argument: the command-line
        // form the help describes for companion mode. The program path goes only to execv's first
        // parameter.
        char *const argv[] = {const_cast<char *>(mailslot.c_str()), nullptr};
        execv(program.c_str(), argv);
        // errno is copied first, because the write below may change it.
        const int error = errno; /* tell the parent why, through the gate */
        ssize_t ignored = write(gate[1], &error, sizeof error);
        (void)ignored;
        // _exit, not exit, so the forked child runs none of the parent's atexit handlers and
        // flushes none of its copied stdio buffers. The parent reaps this child without reading
        // its status.
        _exit(127);
    }
    // The parent must close its own copy of the write end. Otherwise the read below would never
    // see end of file after a successful exec and would block.
    close(gate[1]);
    int error = 0;
    ssize_t n;
    // The read is retried when interrupted by a signal. n ends as 0 after a successful exec, or as
    // sizeof(int) when the child sent its errno.
    do {
        n = read(gate[0], &error, sizeof error); /* closed by a successful exec */
    } while (n < 0 && errno == EINTR);
    close(gate[0]);
    // A whole errno means the exec failed. The child is reaped so that no zombie stays, and errno
    // is set to the child's value so the caller's strerror names the exec error.
    if (n == static_cast<ssize_t>(sizeof error)) {
        waitpid(pid, nullptr, 0);
        errno = error;
        return -1;
    }
    return pid;
}

/* The exit status of a finished child. */
int status_of(int status)
{
    // Turns a wait status into an exit status in the shell's way. Example: exit(3) gives 3, and
    // death by SIGTERM (15) gives 128 + 15 = 143. Any other state gives 1.
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    bool launch_viewer = false, wait_viewer = false;
    std::string program;
    double timeout_s = 10;
    // getopt_long returns these small codes for the long options. They cannot clash with 'h' or
    // with the '?' it returns for an unknown option, which ends in the default branch.
    enum { kLaunch = 1, kWait, kTimeout, kHelp };
    static const option options[] = {
        {"launch", optional_argument, nullptr, kLaunch},
        {"wait", no_argument, nullptr, kWait},
        {"timeout", required_argument, nullptr, kTimeout},
        {"help", no_argument, nullptr, kHelp},
        {nullptr, 0, nullptr, 0},
    };
    /* "+": stop at the first operand, so that a message may start with "-". */
    for (int c; (c = getopt_long(argc, argv, "+h", options, nullptr)) != -1;) {
        switch (c) {
        case kLaunch:
            launch_viewer = true;
            // An optional argument is only taken in the form --launch=PROGRAM; a separate word
            // after --launch is read as the mailslot operand. Bare --launch leaves `program`
            // empty, so the default beside this executable is chosen later.
            if (optarg)
                program = optarg;
            break;
        case kWait:
            wait_viewer = true;
            break;
        case kTimeout: {
            char *end = nullptr;
            // errno is cleared so that an ERANGE set by strtod can be told apart from a leftover
            // value.
            errno = 0;
            timeout_s = std::strtod(optarg, &end);
            // Rejects overflow, text with no number, trailing text such as "5s", and values
            // outside 0..86400. The negated form also rejects NaN, for which both comparisons are
            // false.
            if (errno != 0 || end == optarg || *end != '\0' || !(timeout_s >= 0 && timeout_s <= 86400)) {
                std::fprintf(stderr, "qvx-send: --timeout wants a number of seconds from 0 to 86400, not \"%s\"\n",
                             optarg);
                return 2;
            }
            break;
        }
        case kHelp:
        case 'h':
            usage(stdout);
            return 0;
        default:
            usage(stderr);
            return 2;
        }
    }
    // After the options, the mailslot name and at least one message must remain.
    if (argc - optind < 2) {
        std::fputs("qvx-send: give a mailslot name and at least one message (qvx-send --help)\n", stderr);
        return 2;
    }
    if (wait_viewer && !launch_viewer) {
        std::fputs("qvx-send: --wait goes with --launch\n", stderr);
        return 2;
    }
    const std::string mailslot = argv[optind];
    // The name is checked before anything is started. An empty channel from mailslot_channel is
    // taken to mean the name does not have the \\.\mailslot\NAME form, and the run ends with usage
    // status 2.
    if (qvx::platform::mailslot_channel(mailslot).empty()) {
        std::fprintf(stderr, "qvx-send: \"%s\" is no mailslot name: give \\\\.\\mailslot\\NAME\n", mailslot.c_str());
        return 2;
    }
    // Every operand after the mailslot becomes one message, kept as raw bytes.
    std::vector<std::string> messages(argv + optind + 1, argv + argc);
    for (std::size_t i = 0; i < messages.size(); ++i)
        if (messages[i].size() > kMaxText) {
            std::fprintf(stderr, "qvx-send: message %zu is %zu bytes long; the viewer takes at most %zu\n", i + 1,
                         messages[i].size(), kMaxText);
            return 2;
        }

    // A single deadline, taken here, covers the launch, the wait for the mailslot and the retries
    // of full writes. So --timeout bounds the whole run, not each step. Example: --timeout=2.5
    // gives 2500 ms; fractions of a millisecond are cut off.
    const auto deadline = Clock::now() + std::chrono::milliseconds(static_cast<long long>(timeout_s * 1000));
    pid_t viewer = -1;
    qvx::platform::MailslotClient client;
    if (launch_viewer) {
        // If open succeeds before anything is launched, some viewer already reads the name, and
        // the messages go to it. --wait is dropped because that viewer is not a child of this
        // process and cannot be waited for.
        if (client.open(mailslot)) {
            std::fprintf(stderr, "qvx-send: %s is already read by a running viewer: sending to it\n", mailslot.c_str());
            wait_viewer = false;
        } else {
            if (program.empty())
                program = default_viewer();
            viewer = launch(program, mailslot);
            if (viewer < 0) {
                // errno here is either the child's exec error passed through the gate or the error
                // of pipe2 or fork.
                std::fprintf(stderr, "qvx-send: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
                return 1;
            }
        }
    }

    /* Step 2: wait until the mailslot exists. */
    while (!client.open(mailslot)) {
        int status = 0;
        // A launched viewer that has already exited ends the wait early instead of polling until
        // the deadline; the check does not block. viewer is -1 when nothing was launched, so the
        // check is skipped.
        if (viewer > 0 && waitpid(viewer, &status, WNOHANG) == viewer) {
            std::fprintf(stderr, "qvx-send: the viewer ended (status %d) before %s appeared\n", status_of(status),
                         mailslot.c_str());
            return 1;
        }
        // The deadline is tested only after a failed open, so --timeout=0 still makes exactly one
        // attempt.
        if (Clock::now() >= deadline) {
            std::fprintf(stderr, "qvx-send: nobody reads %s (waited %g s)\n", mailslot.c_str(), timeout_s);
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }

    /* Step 3: one message each, with its zero byte. A full mailslot is
     * waited for; a reader that went away is not. */
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const std::string &text = messages[i];
        // size() + 1 sends the terminating zero as part of the message, as the protocol requires.
        while (!client.write(text.c_str(), text.size() + 1)) {
            // After a failed write the client is opened again. A failed reopen ends the run at
            // once, treated as a reader that went away; otherwise the write is retried until the
            // shared deadline. The wording of the error follows is_open().
            if (!client.open(mailslot) || Clock::now() >= deadline) {
                std::fprintf(stderr, "qvx-send: message %zu (\"%s\") was not delivered: %s\n", i + 1, text.c_str(),
                             client.is_open() ? "the mailslot stayed full" : "the viewer went away");
                return 1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
        }
    }

    // Only a viewer this process started is waited for, and only with --wait. An interrupted
    // waitpid is retried, and any other waitpid failure gives exit status 1.
    if (wait_viewer && viewer > 0) {
        int status = 0;
        pid_t r;
        do {
            r = waitpid(viewer, &status, 0);
        } while (r < 0 && errno == EINTR);
        return r == viewer ? status_of(status) : 1;
    }
    return 0;
}
