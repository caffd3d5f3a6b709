#pragma once
// Root lists every folder whatever its permission bits, and CI runs as root. A test of
// an unreadable folder therefore runs its subject in a child process that first gives
// up root, if it has it.

#include <grp.h>
#include <sys/types.h>
#include <unistd.h>

// The user and group "nobody".
inline constexpr uid_t unprivileged_id = 65534;

// For a freshly forked child: drops root for good (groups, group, user). Returns false
// when the process was root and could not drop it. Only system calls, so it is safe
// between fork and exec.
inline bool give_up_root() noexcept {
    if (::geteuid() != 0) return true;
    return ::setgroups(0, nullptr) == 0 && ::setgid(unprivileged_id) == 0 && ::setuid(unprivileged_id) == 0 &&
           ::geteuid() != 0;
}
