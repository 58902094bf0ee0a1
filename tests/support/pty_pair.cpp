/*
 * Opens pty masters, drains what a descriptor holds and picks numbers out of /proc text, reporting
 * failure through an empty path, an empty string or -1.
 */
#include "tests/support/pty_pair.h"

#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace test {

MasterPty::MasterPty() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    // After a failure here `slave` stays empty, which tells the caller; the destructor still
    // closes a master that was opened.
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    slave = ptsname(master);
    fcntl(master, F_SETFL, O_NONBLOCK);
}

MasterPty::~MasterPty() {
    if (master >= 0) ::close(master);
}

long proc_field(pid_t pid, const char* file, const char* field) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/%s", int(pid), file);
    FILE* f = std::fopen(path, "r");
    if (!f) return -1;
    char line[256];
    long value = -1;
    const size_t length = std::strlen(field);
    // The name must start the line, and atol skips blanks and stops at the unit: "VmHWM:   1234
    // kB" gives 1234. If several lines match, the last one counts.
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, length) == 0) value = std::atol(line + length);
    std::fclose(f);
    return value;
}

std::string read_pending(int fd) {
    std::string out;
    char buf[8192];
    pollfd p{fd, POLLIN, 0};
    // After a hangup poll keeps returning at once, so POLLIN is tested as well to end the loop
    // when no data is left.
    while (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

} // namespace test
