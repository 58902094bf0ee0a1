/*
 * Derives the directories from the running executable's own location, so the working directory
 * plays no part; if /proc/self/exe cannot be read, only the configured directory, if any, is left.
 */
#include "host/install_paths.h"

#include <climits>
#include <unistd.h>

namespace host {

namespace {

std::string executable_directory() {
    char path[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "";
    // readlink adds no terminating zero, so the returned length bounds the string.
    std::string exe(path, size_t(n));
    size_t slash = exe.rfind('/');
    return slash == std::string::npos ? "" : exe.substr(0, slash);
}

} // namespace

std::vector<std::string> data_directories() {
    std::vector<std::string> dirs;
    const std::string exe_dir = executable_directory();
    if (!exe_dir.empty()) {
        dirs.push_back(exe_dir + "/../share/orvical");
        dirs.push_back(exe_dir);
    }
#ifdef ORVICAL_INSTALL_DATADIR
    dirs.push_back(ORVICAL_INSTALL_DATADIR);
#endif
    return dirs;
}

} // namespace host
