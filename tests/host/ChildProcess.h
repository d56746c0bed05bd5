#pragma once

/*  Running built and installed programs from a test: a scratch folder for their output, an
    environment to start them with, and the child process itself, which the test waits for with
    a bound and kills if it is still running at the end. */

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace KorvaneOD::test
{

/** Bounds a wait for a program that should end (or a server that should come up): generous,
    since it only turns a hang into a failure and measures nothing. */
inline constexpr auto kHangLimit = std::chrono::seconds (60);

/** A new folder of its own under TMPDIR (or /tmp), removed with everything in it at the end. */
class ScratchFolder
{
public:
    ScratchFolder()
    {
        const char* tmp = std::getenv ("TMPDIR");
        std::string pattern = std::string (tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/korvane-test.XXXXXX";
        if (::mkdtemp (pattern.data()) != nullptr)
            folder = pattern;
    }

    ~ScratchFolder()
    {
        std::error_code ignored;
        if (! folder.empty())
            std::filesystem::remove_all (folder, ignored);
    }

    ScratchFolder (const ScratchFolder&) = delete;
    ScratchFolder& operator= (const ScratchFolder&) = delete;

    bool created() const noexcept { return ! folder.empty(); }
    std::string path (const std::string& name) const { return folder + "/" + name; }

private:
    std::string folder;
};

inline std::string readFile (const std::string& path)
{
    std::ifstream in (path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline bool isExecutableFile (const std::string& path)
{
    struct stat info {};
    return ::stat (path.c_str(), &info) == 0 && S_ISREG (info.st_mode) && ::access (path.c_str(), X_OK) == 0;
}

/** Whether a program of that name is on this process's PATH. */
inline bool onPath (const char* program)
{
    const char* path = std::getenv ("PATH");
    std::istringstream folders (path != nullptr ? path : "");
    for (std::string folder; std::getline (folders, folder, ':');)
        if (! folder.empty() && isExecutableFile (folder + "/" + program))
            return true;
    return false;
}

/** This process's environment without the named variables, plus the given NAME=value entries. */
inline std::vector<std::string> environmentWith (const std::vector<std::string>& removed,
                                                 const std::vector<std::string>& added)
{
    std::vector<std::string> result;

    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string text = *entry;
        const auto name = text.substr (0, text.find ('='));
        const bool replaced = std::any_of (added.begin(), added.end(),
                                           [&] (const std::string& a) { return a.substr (0, a.find ('=')) == name; });
        if (! replaced && std::find (removed.begin(), removed.end(), name) == removed.end())
            result.push_back (text);
    }

    result.insert (result.end(), added.begin(), added.end());
    return result;
}

/** A program this test starts (found on PATH unless the name has a slash), with stdin from
    /dev/null and stdout and stderr in logPath + ".out" and ".err". If it still runs when this
    object goes, it gets SIGTERM, then SIGKILL. */
class ChildProcess
{
public:
    ChildProcess (const std::vector<std::string>& command, const std::vector<std::string>& environment,
                  const std::string& logPath)
    {
        std::vector<char*> argv, envp;
        for (auto& arg : command)
            argv.push_back (const_cast<char*> (arg.c_str()));
        for (auto& var : environment)
            envp.push_back (const_cast<char*> (var.c_str()));
        argv.push_back (nullptr);
        envp.push_back (nullptr);

        const auto out = logPath + ".out", err = logPath + ".err";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

        if (posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            pid = -1;

        posix_spawn_file_actions_destroy (&actions);
    }

    ~ChildProcess()
    {
        if (pid <= 0 || status)
            return;

        ::kill (pid, SIGTERM);
        if (! waitFor (std::chrono::seconds (5)))
        {
            ::kill (pid, SIGKILL);
            waitFor (std::chrono::seconds (5));
        }
    }

    ChildProcess (const ChildProcess&) = delete;
    ChildProcess& operator= (const ChildProcess&) = delete;

    bool started() const noexcept { return pid > 0; }
    pid_t id() const noexcept { return pid; }

    /** The wait status once the process has ended, waiting at most `limit`; nothing while it runs. */
    std::optional<int> waitFor (std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;

        while (! status && pid > 0)
        {
            int wstatus = 0;
            const auto result = ::waitpid (pid, &wstatus, WNOHANG);
            if (result == pid)
                status = wstatus;
            else if (result < 0 || std::chrono::steady_clock::now() >= end)
                break;
            else
                std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }

        return status;
    }

    /** Exit code of a process that ended normally, nothing if it still runs or died of a signal. */
    std::optional<int> exitCode (std::chrono::milliseconds limit)
    {
        const auto ended = waitFor (limit);
        if (ended && WIFEXITED (*ended))
            return WEXITSTATUS (*ended);
        return std::nullopt;
    }

private:
    pid_t pid = -1;
    std::optional<int> status;
};

} // namespace KorvaneOD::test
