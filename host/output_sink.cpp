/*
 * Passes text straight to the descriptors without buffering, looping because one write may take
 * only part of it.
 */
#include "host/output_sink.h"

#include <cerrno>
#include <unistd.h>

namespace host {

namespace {

void write_all(int fd, const char* text, size_t length) {
    while (length > 0) {
        ssize_t n = ::write(fd, text, length);
        if (n < 0 && errno == EINTR) continue;
        // On any other failure the rest is dropped silently.
        if (n <= 0) return;
        text += n;
        length -= size_t(n);
    }
}

} // namespace

void StandardOutput::out(const char* text, size_t length) {
    write_all(1, text, length);
}

void StandardOutput::err(const char* text, size_t length) {
    write_all(2, text, length);
}

} // namespace host
