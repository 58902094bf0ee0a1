#include "pc/dos_files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "pc/machine.h"

namespace pc::dos {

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

// The host entry of `dir` whose name equals `name` ignoring case, or `name`
// itself when there is none (a file still to be made).
std::string host_name(const std::string& dir, const std::string& name) {
    if (DIR* d = opendir(dir.c_str())) {
        std::string wanted = upper(name);
        while (dirent* e = readdir(d)) {
            if (upper(e->d_name) == wanted) {
                std::string found = e->d_name;
                closedir(d);
                return found;
            }
        }
        closedir(d);
    }
    return name;
}

// Host path of the DOS path, components matched without regard to case.
bool host_path(const char* path, std::string& out, bool keep_last = true) {
    Machine* m = current_machine();
    if (!m || m->drive_c().empty()) return false;
    std::vector<std::string> parts;
    if (!split_path(path, parts)) return false;
    out = m->drive_c();
    // Drive C appears on first use.
    for (size_t slash = out.find('/', 1); slash != std::string::npos;
         slash = out.find('/', slash + 1))
        ::mkdir(out.substr(0, slash).c_str(), 0777);
    ::mkdir(out.c_str(), 0777);
    size_t n = keep_last ? parts.size() : (parts.empty() ? 0 : parts.size() - 1);
    for (size_t i = 0; i < n; ++i)
        out += "/" + host_name(out, parts[i]);
    return true;
}

bool wildcard_match(const char* pattern, const char* name) {
    if (*pattern == '\0') return *name == '\0';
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
    return !base.empty() && base.size() <= 8 && ext.size() <= 3 &&
           ext.find('.') == std::string::npos;
}

} // namespace

int mkdir(const char* path) {
    std::string host;
    if (!host_path(path, host, false)) return -1;
    std::vector<std::string> parts;
    split_path(path, parts);
    if (parts.empty()) return -1;
    if (host_name(host, parts.back()) != parts.back()) return -1; // exists in another case
    host += "/" + parts.back();
    return ::mkdir(host.c_str(), 0777) == 0 ? 0 : -1;
}

int findfirst(const char* pattern, FindData& found, uint8_t attrib) {
    Machine* m = current_machine();
    std::string dir;
    std::vector<std::string> parts;
    if (!m || !split_path(pattern, parts) || parts.empty() || !host_path(pattern, dir, false))
        return -1;
    std::string wanted = upper(parts.back());
    std::vector<FindData> entries;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name == "." || name == ".." || !fits_8_3(name) || !dos_match(wanted, upper(name)))
                continue;
            struct stat st {};
            if (::stat((dir + "/" + name).c_str(), &st) != 0) continue;
            FindData f;
            if (S_ISDIR(st.st_mode)) f.attrib |= attr_directory;
            if (!(st.st_mode & S_IWUSR)) f.attrib |= attr_read_only;
            if ((f.attrib & attr_directory) && !(attrib & attr_directory)) continue;
            std::snprintf(f.name, sizeof f.name, "%s", upper(name).c_str());
            f.size = uint32_t(st.st_size);
            entries.push_back(f);
        }
        closedir(d);
    }
    if (entries.empty()) return -1;
    found.handle = m->new_search_handle();
    m->dir_searches()[found.handle] = std::move(entries);
    return findnext(found);
}

int findnext(FindData& found) {
    Machine* m = current_machine();
    if (!m) return -1;
    auto it = m->dir_searches().find(found.handle);
    if (it == m->dir_searches().end()) return -1;
    if (it->second.empty()) {
        m->dir_searches().erase(it);
        return -1;
    }
    int handle = found.handle;
    found = it->second.front();
    found.handle = handle;
    it->second.erase(it->second.begin());
    return 0;
}

File* fopen(const char* path, const char* mode) {
    std::string host;
    if (!host_path(path, host)) return nullptr;
    bool writing = mode[0] == 'w';
    std::FILE* f = std::fopen(host.c_str(), writing ? "wb" : "rb");
    if (!f) return nullptr;
    return new File{f, writing};
}

char* fgets(char* buffer, int size, File* file) {
    if (!file || file->writing || size < 1) return nullptr;
    int n = 0;
    while (n < size - 1) {
        int c = std::fgetc(file->host);
        if (c == EOF) break;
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
    if (n == 0) return nullptr;
    buffer[n] = '\0';
    return buffer;
}

int fprintf(File* file, const char* format, ...) {
    if (!file || !file->writing) return -1;
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (n < 0) return n;
    std::vector<char> text(size_t(n) + 1);
    va_start(args, format);
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    for (int i = 0; i < n; ++i) {
        if (text[size_t(i)] == '\n') std::fputc('\r', file->host);
        std::fputc(text[size_t(i)], file->host);
    }
    return n;
}

int fclose(File* file) {
    if (!file) return -1;
    int result = std::fclose(file->host) == 0 ? 0 : -1;
    delete file;
    return result;
}

} // namespace pc::dos
