// korvane-peak-memory REPORT COMMAND [ARGS...]: runs COMMAND with this process's standard streams
// and environment, writes the command's peak resident set in KiB to the file REPORT and exits
// with the command's exit status (128 + the signal's number when a signal ended it).
//
// A test cannot measure a child's memory itself: a child started from the test process counts
// the test process's own pages (its copy of them until exec) in its peak. Started from this
// small program instead, the command's peak is its own.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf (stderr, "usage: korvane-peak-memory REPORT COMMAND [ARGS...]\n");
        return 125;
    }

    const pid_t pid = fork();

    if (pid < 0)
        return 126;

    if (pid == 0)
    {
        execv (argv[2], argv + 2);
        _exit (127);
    }

    int status = 0;
    rusage usage {};
    while (wait4 (pid, &status, 0, &usage) < 0)
        if (errno != EINTR)
            return 126;

    if (std::FILE* report = std::fopen (argv[1], "w"))
    {
        std::fprintf (report, "%ld\n", usage.ru_maxrss);
        std::fclose (report);
    }

    return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
}
