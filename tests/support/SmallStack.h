#pragma once

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <stdexcept>

#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

// The sanitizers' stack printer, when the program is built with one.
extern "C" void __sanitizer_print_stack_trace() __attribute__ ((weak));

namespace KorvaneOD::test
{

namespace detail
{
    /** The seconds after which runOnSmallStack prints the stack of a run that has not ended:
        $KORVANE_STACK_REPORT_SECONDS (scripts/fuzz.sh sets it a little below the fuzzer's
        timeout, whose own report shows only the thread that waits); 0 (never) when unset. */
    inline int stackReportSeconds()
    {
        const auto* text = std::getenv ("KORVANE_STACK_REPORT_SECONDS");
        return text != nullptr ? std::atoi (text) : 0;
    }

    /** The signal that makes a thread print its own stack. */
    inline int stackReportSignal()   { return SIGRTMIN + 4; }

    /** $KORVANE_STACK_REPORT_FILE opened for appending, or -1: a file the reports go to as well
        as stderr (a fuzzer's worker processes write stderr into logs that do not outlive them). */
    inline int stackReportFile()
    {
        static const int file = []
        {
            const auto* path = std::getenv ("KORVANE_STACK_REPORT_FILE");
            return path != nullptr && *path != 0 ? ::open (path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
        }();

        return file;
    }

    /** Writes the text to stderr and the report file. */
    inline void report (const char* text, size_t length)
    {
        [[maybe_unused]] auto written = ::write (STDERR_FILENO, text, length);

        if (stackReportFile() >= 0)
            written = ::write (stackReportFile(), text, length);
    }

    inline void printStack()
    {
        if (__sanitizer_print_stack_trace != nullptr)
        {
            __sanitizer_print_stack_trace();
        }
        else
        {
            void* frames[256];
            ::backtrace_symbols_fd (frames, ::backtrace (frames, 256), STDERR_FILENO);
        }
    }

    /** The signal handler: the stack of the thread it runs on, to stderr and to the report file
        (for which stderr is pointed at the file for the moment: the sanitizers' printer knows
        no other destination). */
    inline void printOwnStack (int)
    {
        static constexpr char header[] = "==== the stack of the thread that is still reading:\n";
        report (header, sizeof (header) - 1);
        printStack();

        if (const auto file = stackReportFile(); file >= 0)
        {
            const auto saved = ::dup (STDERR_FILENO);
            ::dup2 (file, STDERR_FILENO);
            printStack();
            ::dup2 (saved, STDERR_FILENO);
            ::close (saved);
        }
    }

    inline void installStackReport()
    {
        static const bool installed = []
        {
            stackReportFile();
            struct sigaction action {};
            action.sa_handler = printOwnStack;
            sigemptyset (&action.sa_mask);
            return sigaction (stackReportSignal(), &action, nullptr) == 0;
        }();

        (void) installed;
    }
}

/** Runs fn on a thread of its own with a small stack (256 KiB, as little as some hosts give the
    threads they load plug-ins on) and waits for it. Code that recurses once per level of its
    input overflows such a stack early and takes the test program down, instead of passing on
    the main thread's roomy stack.

    With $KORVANE_STACK_REPORT_SECONDS set, a run that has not ended after that many seconds has
    the thread print its stack to stderr (and to $KORVANE_STACK_REPORT_FILE when set), once, and
    is then waited for as before: where the time goes, which a report of the waiting thread's
    stack would not show. */
inline void runOnSmallStack (const std::function<void()>& fn, size_t stackBytes = 256 * 1024)
{
    struct Run
    {
        const std::function<void()>& fn;
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
    } run { fn, {}, {}, false };

    pthread_attr_t attributes;
    pthread_t thread {};

    if (pthread_attr_init (&attributes) != 0)
        throw std::runtime_error ("pthread_attr_init failed");

    const auto body = [] (void* argument) -> void*
    {
        auto& r = *static_cast<Run*> (argument);
        r.fn();
        const std::lock_guard<std::mutex> lock (r.mutex);
        r.done = true;
        r.ended.notify_all();
        return nullptr;
    };

    const auto reportAfter = detail::stackReportSeconds();

    if (reportAfter > 0)
        detail::installStackReport();

    const auto started = pthread_attr_setstacksize (&attributes, stackBytes) == 0
                      && pthread_create (&thread, &attributes, body, &run) == 0;
    pthread_attr_destroy (&attributes);

    if (! started)
        throw std::runtime_error ("cannot start a thread with a small stack");

    if (reportAfter > 0)
    {
        std::unique_lock<std::mutex> lock (run.mutex);

        if (! run.ended.wait_for (lock, std::chrono::seconds (reportAfter), [&] { return run.done; }))
        {
            char line[128];
            const auto length = std::snprintf (line, sizeof (line), "\n==== process %d: still reading after %d s\n",
                                               (int) ::getpid(), reportAfter);
            std::fflush (stderr);
            detail::report (line, (size_t) length);
            pthread_kill (thread, detail::stackReportSignal());
        }
    }

    pthread_join (thread, nullptr);
}

} // namespace KorvaneOD::test
