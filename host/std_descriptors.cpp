/*
 * Plugs closed standard descriptors with /dev/null and tells whether a descriptor is a terminal.
 */
#include "host/std_descriptors.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace host {

void ensure_standard_descriptors() {
    // Ascending order matters: open returns the lowest free number, normally fd itself.
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
            if (opened >= 0 && opened != fd) {
                dup2(opened, fd);
                close(opened);
            }
        }
}

bool is_terminal(int fd) {
    return isatty(fd) == 1;
}

} // namespace host
