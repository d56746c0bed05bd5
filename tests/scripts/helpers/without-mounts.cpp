// korvane-without-mounts COMMAND [ARGS...]: runs the command where it may make namespaces but may
// mount no file system, as some containers' seccomp profiles and sandboxes have it. A seccomp
// filter, which the command and everything it starts inherit, refuses mount(2) with EPERM except
// for the two calls that `unshare --mount --propagation private --mount-proc` makes to set its
// namespaces up: marking the mounts private, and a /proc for the new PID namespace. The newer
// mount system calls answer ENOSYS, as on a kernel without them, so tools fall back to mount(2).
//
// Exit status: the command's; 77 where the filter cannot be installed here (an architecture this
// helper does not know, or a kernel without seccomp filters); 1 when the command cannot be run.

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
#if defined(__x86_64__)
constexpr unsigned kArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kArchitecture = AUDIT_ARCH_AARCH64;
#else
constexpr unsigned kArchitecture = 0;
#endif

constexpr unsigned kSetUpPropagation = MS_REC | MS_PRIVATE;
constexpr unsigned kSetUpProc = MS_NOSUID | MS_NODEV | MS_NOEXEC;

sock_filter statement (unsigned short code, unsigned k) { return BPF_STMT (code, k); }
sock_filter jumpIfEqual (unsigned k, unsigned char ifTrue, unsigned char ifFalse)
{
    return BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, k, ifTrue, ifFalse);
}

std::vector<sock_filter> mountRefusingFilter()
{
    const auto answer = [] (unsigned action) { return statement (BPF_RET | BPF_K, action); };
    const auto refuse = [&] (int error) { return answer (SECCOMP_RET_ERRNO | (unsigned) error); };
    // The flags are mount(2)'s fourth argument; their low 32 bits hold every flag there is.
    const auto flagsOffset = (unsigned) (offsetof (seccomp_data, args) + 3 * sizeof (seccomp_data::args[0]));

    std::vector<sock_filter> program {
        statement (BPF_LD | BPF_W | BPF_ABS, offsetof (seccomp_data, arch)),
        jumpIfEqual (kArchitecture, 1, 0),
        answer (SECCOMP_RET_KILL_PROCESS),
        statement (BPF_LD | BPF_W | BPF_ABS, offsetof (seccomp_data, nr)),
    };

    for (long newMountCall : {
#ifdef __NR_open_tree
             (long) __NR_open_tree, (long) __NR_move_mount, (long) __NR_fsopen, (long) __NR_fsconfig,
             (long) __NR_fsmount, (long) __NR_fspick,
#endif
#ifdef __NR_mount_setattr
             (long) __NR_mount_setattr,
#endif
             -1L })
    {
        if (newMountCall < 0)
            continue;
        program.push_back (jumpIfEqual ((unsigned) newMountCall, 0, 1));
        program.push_back (refuse (ENOSYS));
    }

    program.insert (program.end(), {
        jumpIfEqual (__NR_mount, 1, 0),
        answer (SECCOMP_RET_ALLOW),
        statement (BPF_LD | BPF_W | BPF_ABS, flagsOffset),
        jumpIfEqual (kSetUpPropagation, 2, 0),
        jumpIfEqual (kSetUpProc, 1, 0),
        refuse (EPERM),
        answer (SECCOMP_RET_ALLOW),
    });
    return program;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s COMMAND [ARGS...]\n", argv[0]);
        return 2;
    }

    if (kArchitecture == 0)
    {
        std::fprintf (stderr, "SKIPPED: korvane-without-mounts does not know this architecture's system calls\n");
        return 77;
    }

    auto filter = mountRefusingFilter();
    sock_fprog program { (unsigned short) filter.size(), filter.data() };

    // No new privileges lets a process without CAP_SYS_ADMIN install the filter.
    if (::prctl (PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl (PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
    {
        std::fprintf (stderr, "SKIPPED: cannot install a seccomp filter here: %s\n", std::strerror (errno));
        return 77;
    }

    ::execvp (argv[1], argv + 1);
    std::fprintf (stderr, "FAILED: cannot run %s: %s\n", argv[1], std::strerror (errno));
    return 1;
}
