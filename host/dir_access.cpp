/*
 * Carries out the DirAccess operations with POSIX and C library calls, keeping no state between
 * calls. Failure shows only in the return value (false, null or an empty name), with no reason
 * passed on. sync_file() works on a stream that open_file() gave out for writing, so it has to
 * come before the caller closes that stream.
 */
#include "host/dir_access.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {

bool same_ignoring_case(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace

// Stops at the first match, so of "Readme" and "README" in one directory the one readdir returns
// first wins. An unreadable directory looks the same as no match.
std::string HostDirAccess::find_name(const std::string& dir, const std::string& name) {
    std::string found;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (same_ignoring_case(e->d_name, name)) {
                found = e->d_name;
                break;
            }
        closedir(d);
    }
    return found;
}

bool HostDirAccess::list(const std::string& dir, std::vector<DirEntry>& entries) {
    entries.clear();
    DIR* d = opendir(dir.c_str());
    if (!d) return false;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        // stat follows symbolic links, so a link to a directory counts as a directory. An entry
        // that cannot be examined, such as a dangling link, is left out without failing the list.
        if (::stat((dir + "/" + name).c_str(), &st) != 0) continue;
        DirEntry entry;
        entry.name = name;
        entry.directory = S_ISDIR(st.st_mode);
        entry.read_only = !(st.st_mode & S_IWUSR);
        entry.size_bytes = uint64_t(st.st_size);
        entries.push_back(entry);
    }
    closedir(d);
    return true;
}

bool HostDirAccess::make_directory(const std::string& path) {
    return ::mkdir(path.c_str(), 0777) == 0;
}

std::FILE* HostDirAccess::open_file(const std::string& path, bool writing) {
    return std::fopen(path.c_str(), writing ? "wb" : "rb");
}

bool HostDirAccess::sync_file(std::FILE* file) {
    // fsync sees only what the kernel holds, so the stdio buffer must be flushed to it first.
    if (std::fflush(file) != 0) return false;
    int fd = fileno(file);
    while (::fsync(fd) != 0)
        if (errno != EINTR) return false;
    return true;
}

bool HostDirAccess::rename_file(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool HostDirAccess::remove_file(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

} // namespace host
