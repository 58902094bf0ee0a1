// The host's directories and files, as far as drive C needs them. Paths are
// host paths; what they mean to DOS (drive letters, 8.3 names, wildcards,
// attributes, line ends) is the run-time's business, not this one's.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace host {

struct DirEntry {
    std::string name;
    bool directory = false;
    bool read_only = false; // the owner may not write it
    uint64_t size_bytes = 0;
};

class DirAccess {
  public:
    virtual ~DirAccess() = default;
    // The name of the entry of `dir` that equals `name` ignoring case (its
    // own spelling), or empty when there is none.
    virtual std::string find_name(const std::string& dir, const std::string& name) = 0;
    // The entries of `dir` other than "." and "..", in no particular order;
    // false when `dir` cannot be read.
    virtual bool list(const std::string& dir, std::vector<DirEntry>& entries) = 0;
    // Makes the directory `path`; false when it exists or cannot be made.
    virtual bool make_directory(const std::string& path) = 0;
    // Opens `path` for reading, or creates or replaces it for writing, as
    // bytes (no line-end translation). Null when it cannot; the caller closes
    // the file with std::fclose.
    virtual std::FILE* open_file(const std::string& path, bool writing) = 0;
    // Writes what `file` (open for writing) still buffers and waits until
    // the device holds it; false on a write error. (An access that cannot
    // says so; the real file system overrides all three.)
    virtual bool sync_file(std::FILE*) { return false; }
    // Gives the file `from` the name `to` in one step, replacing a file that
    // has that name: at every moment `to` is either the old file or the new
    // one. False when it cannot (then nothing changed).
    virtual bool rename_file(const std::string&, const std::string&) { return false; }
    // Removes the file `path`; false when it cannot.
    virtual bool remove_file(const std::string&) { return false; }
};

// The real file system.
class HostDirAccess final : public DirAccess {
  public:
    std::string find_name(const std::string& dir, const std::string& name) override;
    bool list(const std::string& dir, std::vector<DirEntry>& entries) override;
    bool make_directory(const std::string& path) override;
    std::FILE* open_file(const std::string& path, bool writing) override;
    bool sync_file(std::FILE* file) override;
    bool rename_file(const std::string& from, const std::string& to) override;
    bool remove_file(const std::string& path) override;
};

} // namespace host
