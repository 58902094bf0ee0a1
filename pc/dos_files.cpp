/*
 * Carries out DOS file calls on the host directory that stands for drive C. A path is cut up by
 * split_path, then host_path swaps each component for the spelling found on the host, and the
 * object behind dos.files() does the work on the result. A search takes its whole listing in
 * findfirst and leaves it with the DosRuntime, from which findnext draws one entry at a time. An
 * open file carries its own host stream, with line ends translated in fgets and fprintf, until
 * fclose frees it.
 */
#include "pc/dos_files.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "pc/machine.h"

namespace pc::dos {

// `writing` is fixed at fopen and decides the direction: fgets refuses a file open for writing,
// fprintf and fflush one open for reading.
struct File {
    std::FILE* host = nullptr;
    bool writing = false;
};

namespace {

std::string upper(std::string s) {
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Splits "C:\A\B.TXT" into its components; false when it is not a path on
// drive C (or names "." or "..", which could climb out of the drive).
bool split_path(const char* path, std::vector<std::string>& parts) {
    std::string p = path;
    if (p.size() < 2 || std::toupper(static_cast<unsigned char>(p[0])) != 'C' || p[1] != ':')
        return false;
    p = p.substr(2);
    std::replace(p.begin(), p.end(), '/', '\\');
    parts.clear();
    size_t start = 0;
    // Empty components are dropped, so doubled and trailing separators do no harm, and "C:A" means
    // the same as "C:\A". "C:\" succeeds with no parts at all; callers that need a name check for
    // that.
    while (start <= p.size()) {
        size_t end = p.find('\\', start);
        if (end == std::string::npos) end = p.size();
        std::string part = p.substr(start, end - start);
        if (part == "." || part == "..") return false;
        if (!part.empty()) parts.push_back(part);
        start = end + 1;
    }
    return true;
}

// The run-time of the machine the program runs on, or null.
DosRuntime* runtime() {
    Machine* m = current_machine();
    return m ? &m->dos() : nullptr;
}

// The host entry of `dir` whose name equals `name` ignoring case, or `name`
// itself when there is none (a file still to be made).
std::string host_name(DosRuntime& dos, const std::string& dir, const std::string& name) {
    std::string found = dos.files().find_name(dir, name);
    return found.empty() ? name : found;
}

// Host path of the DOS path, components matched without regard to case.
bool host_path(DosRuntime& dos, const char* path, std::string& out, bool keep_last = true) {
    // Success means only that the path is well formed and drive C is configured: a component with
    // no match is appended as given, and the later file operation finds out whether it exists.
    // With `keep_last` false, `out` is the parent directory.
    if (dos.drive_c().empty()) return false;
    std::vector<std::string> parts;
    if (!split_path(path, parts)) return false;
    out = dos.drive_c();
    // Drive C appears on first use.
    for (size_t slash = out.find('/', 1); slash != std::string::npos;
         slash = out.find('/', slash + 1))
        dos.files().make_directory(out.substr(0, slash));
    dos.files().make_directory(out);
    size_t n = keep_last ? parts.size() : (parts.empty() ? 0 : parts.size() - 1);
    for (size_t i = 0; i < n; ++i)
        out += "/" + host_name(dos, out, parts[i]);
    return true;
}

bool wildcard_match(const char* pattern, const char* name) {
    if (*pattern == '\0') return *name == '\0';
    // A star first tries to match nothing, then takes one character of the name and stays in
    // place. This test comes before the end-of-name test so that "A*" matches "A"; a '?' does need
    // a character.
    if (*pattern == '*')
        return wildcard_match(pattern + 1, name) || (*name && wildcard_match(pattern, name + 1));
    if (*name == '\0') return false;
    if (*pattern == '?' || std::toupper(static_cast<unsigned char>(*pattern)) ==
                               std::toupper(static_cast<unsigned char>(*name)))
        return wildcard_match(pattern + 1, name + 1);
    return false;
}

// DOS patterns: "*.LIN" also matches a name without an extension only when
// the pattern's extension is "*"; a name is compared as NAME.EXT.
bool dos_match(const std::string& pattern, const std::string& name) {
    return wildcard_match(pattern.c_str(), name.c_str()) ||
           (pattern == "*.*" && name.find('.') == std::string::npos);
}

bool fits_8_3(const std::string& name) {
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    // The name is cut at its first dot, so "A.B.C" gives the extension "B.C", which is short
    // enough and is refused only for its dot. ".profile" fails on its empty base.
    return !base.empty() && base.size() <= 8 && ext.size() <= 3 &&
           ext.find('.') == std::string::npos;
}

} // namespace

int mkdir(const char* path) {
    DosRuntime* dos = runtime();
    std::string host;
    if (!dos || !host_path(*dos, path, host, false)) return -1;
    std::vector<std::string> parts;
    split_path(path, parts);
    if (parts.empty()) return -1;
    // host_name gives the name back unchanged when nothing matches, so a difference means an entry
    // spelled otherwise. An entry of the same spelling is left to make_directory.
    if (host_name(*dos, host, parts.back()) != parts.back()) return -1; // exists in another case
    return dos->files().make_directory(host + "/" + parts.back()) ? 0 : -1;
}

int rename(const char* old_path, const char* new_path) {
    DosRuntime* dos = runtime();
    std::string from, to;
    std::vector<std::string> parts;
    // The target is resolved too: if "a.txt" exists on the host, renaming to "C:\A.TXT" replaces
    // that file instead of adding a second name that differs only in case.
    if (!dos || !split_path(old_path, parts) || parts.empty() || !host_path(*dos, old_path, from) ||
        !split_path(new_path, parts) || parts.empty() || !host_path(*dos, new_path, to))
        return -1;
    return dos->files().rename_file(from, to) ? 0 : -1;
}

int remove(const char* path) {
    DosRuntime* dos = runtime();
    std::string host;
    std::vector<std::string> parts;
    if (!dos || !split_path(path, parts) || parts.empty() || !host_path(*dos, path, host))
        return -1;
    return dos->files().remove_file(host) ? 0 : -1;
}

int findfirst(const char* pattern, FindData& found, uint8_t attrib) {
    DosRuntime* dos = runtime();
    std::string dir;
    std::vector<std::string> parts;
    if (!dos || !split_path(pattern, parts) || parts.empty() ||
        !host_path(*dos, pattern, dir, false))
        return -1;
    std::string wanted = upper(parts.back());
    std::vector<host::DirEntry> listing;
    dos->files().list(dir, listing);
    std::vector<FindData> entries;
    for (const host::DirEntry& e : listing) {
        // The 8.3 test also guarantees that the name fits FindData::name: 8 + 1 + 3 characters and
        // the terminator make 13.
        if (!fits_8_3(e.name) || !dos_match(wanted, upper(e.name))) continue;
        if (e.directory && !(attrib & attr_directory)) continue;
        FindData f;
        if (e.directory) f.attrib |= attr_directory;
        if (e.read_only) f.attrib |= attr_read_only;
        std::snprintf(f.name, sizeof f.name, "%s", upper(e.name).c_str());
        f.size = uint32_t(e.size_bytes);
        entries.push_back(f);
    }
    if (entries.empty()) return -1;
    // The first entry is delivered by findnext like the later ones, so the handle must be stored
    // before that call. With no entries no search is started.
    found.handle = dos->start_search(std::move(entries));
    return findnext(found);
}

int findnext(FindData& found) {
    DosRuntime* dos = runtime();
    return dos && dos->next_found(found.handle, found) ? 0 : -1;
}

File* fopen(const char* path, const char* mode) {
    DosRuntime* dos = runtime();
    std::string host;
    if (!dos || !host_path(*dos, path, host)) return nullptr;
    // Only the first letter of the mode counts: 'w' writes, anything else reads.
    bool writing = mode[0] == 'w';
    std::FILE* f = dos->files().open_file(host, writing);
    if (!f) return nullptr;
    return new File{f, writing};
}

char* fgets(char* buffer, int size, File* file) {
    if (!file || file->writing || size < 1) return nullptr;
    int n = 0;
    while (n < size - 1) {
        int c = std::fgetc(file->host);
        if (c == EOF) break;
        // CR LF becomes a single '\n' and takes one place in the buffer. A CR followed by
        // something else is kept, and the character after it is pushed back for the next read.
        if (c == '\r') {
            int next = std::fgetc(file->host);
            if (next == '\n')
                c = '\n';
            else if (next != EOF)
                std::ungetc(next, file->host);
        }
        buffer[n++] = char(c);
        if (c == '\n') break;
    }
    // Nothing read means end of file, or a `size` of 1, which leaves room only for the terminator.
    if (n == 0) return nullptr;
    buffer[n] = '\0';
    return buffer;
}

int fprintf(File* file, const char* format, ...) {
    if (!file || !file->writing) return -1;
    va_list args;
    va_start(args, format);
    // A pass without a buffer measures the text; args must then be started again for the real one.
    int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (n < 0) return n;
    std::vector<char> text(size_t(n) + 1);
    va_start(args, format);
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    // The result counts characters before line-end translation: "A\n" puts three bytes in the file
    // and returns 2. After an error, what came earlier may already be written.
    for (int i = 0; i < n; ++i) {
        if (text[size_t(i)] == '\n' && std::fputc('\r', file->host) == EOF) return -1;
        if (std::fputc(text[size_t(i)], file->host) == EOF) return -1;
    }
    return n;
}

int fflush(File* file) {
    DosRuntime* dos = runtime();
    if (!dos || !file || !file->writing) return -1;
    return dos->files().sync_file(file->host) ? 0 : -1;
}

int fclose(File* file) {
    if (!file) return -1;
    // Closing writes out what the stream still buffers, so a write error may show up only here.
    // The File is freed either way and must not be used again.
    int result = std::fclose(file->host) == 0 ? 0 : -1;
    delete file;
    return result;
}

bool find_host_file(const char* path, std::string& host_path) {
    DosRuntime* dos = runtime();
    if (!dos || dos->drive_c().empty() || !path || !*path) return false;
    std::string full = path;
    const bool has_drive = full.size() >= 2 && full[1] == ':';
    // A path without a drive is taken from the root of C: both "A.TXT" and "\A.TXT" become
    // "C:\A.TXT".
    if (!has_drive) full = (full[0] == '\\' || full[0] == '/' ? "C:" : "C:\\") + full;
    std::vector<std::string> parts;
    if (!split_path(full.c_str(), parts) || parts.empty()) return false;
    std::string dir = dos->drive_c();
    for (size_t i = 0; i < parts.size(); ++i) {
        // Unlike the host_path function, this makes no directories and fails at the first
        // component that does not exist. The output is set only on success.
        std::string name = dos->files().find_name(dir, parts[i]);
        if (name.empty()) return false;
        if (i + 1 == parts.size()) {
            std::vector<host::DirEntry> entries;
            dos->files().list(dir, entries);
            for (const host::DirEntry& e : entries)
                if (e.name == name && e.directory) return false;
        }
        dir += "/" + name;
    }
    host_path = dir;
    return true;
}

} // namespace pc::dos
