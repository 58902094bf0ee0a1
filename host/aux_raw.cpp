/*
 * Swaps the channel onto a newly opened device; after a failed open it stays closed.
 */
#include "host/aux_raw.h"

#include "host/device_file.h"

namespace host {

bool AuxRaw::open(const std::string& path, std::string& error) {
    channel_.close();
    int fd = open_device(path, false, error, &permission_denied_);
    if (fd < 0) return false;
    channel_.open(fd);
    return true;
}

} // namespace host
