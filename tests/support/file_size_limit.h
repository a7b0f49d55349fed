// A real full disk for one piece of work, without a mount and also as root:
// the work runs in a forked child whose files may not grow past a size
// (RLIMIT_FSIZE), with SIGXFSZ ignored so that a write past it fails with
// EFBIG as a write onto a full file system fails with ENOSPC.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>

namespace twtest {

// Runs `work` in a child process whose files cannot grow past `bytes`; the
// value it returns, or -1 when the child did not hand one back (it crashed).
inline int RunWithFileSizeLimit(rlim_t bytes, const std::function<int()>& work) {
    int channel[2];
    if (pipe(channel) != 0) return -1;
    const pid_t child = fork();
    if (child < 0) {
        close(channel[0]);
        close(channel[1]);
        return -1;
    }
    if (child == 0) {
        close(channel[0]);
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{bytes, bytes};
        int result = setrlimit(RLIMIT_FSIZE, &limit) == 0 ? work() : -2;
        // Straight out: the parent's exit handlers and leak checks are not the child's.
        const bool sent = write(channel[1], &result, sizeof result) == static_cast<ssize_t>(sizeof result);
        _exit(sent ? 0 : 1);
    }
    close(channel[1]);
    int result = -1;
    if (read(channel[0], &result, sizeof result) != static_cast<ssize_t>(sizeof result)) result = -1;
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return result;
}

}  // namespace twtest
