// The DOS run-time's own state: the exit handlers, standard output, drive C
// and the open directory searches of findfirst / findnext.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "host/dir_access.h"
#include "host/output_sink.h"
#include "pc/dos_files.h"

namespace pc {

// Thrown by the run-time's exit once the exit handlers have run; caught by
// run_program. Never crosses into the host.
struct ProgramExit {
    int status;
};

class DosRuntime {
  public:
    static constexpr size_t exit_handler_slots = 32;

    // `drive_c` is the host directory behind drive C (empty: no drive C),
    // reached through `files`.
    DosRuntime(host::OutputSink& output, host::DirAccess& files, std::string drive_c);
    DosRuntime(const DosRuntime&) = delete;
    DosRuntime& operator=(const DosRuntime&) = delete;

    // 0, or -1 when every slot is taken.
    int atexit(void (*handler)());
    // Runs the exit handlers, last registered first (once: an exit from a
    // handler does not run them again), then throws ProgramExit{status}.
    [[noreturn]] void exit(int status);

    void write_stdout(const char* text, size_t length);
    // While held, standard output is kept back (the display occupies the
    // terminal it goes to); letting go writes what was kept, in order.
    void hold_stdout(bool hold);

    const std::string& drive_c() const { return drive_c_; }
    host::DirAccess& files() { return files_; }

    // A new directory search over `entries`, reported in order; returns its
    // handle.
    int start_search(std::vector<dos::FindData> entries);
    // The next entry of search `handle` into `found`; false when there is
    // none (more), after which the search is ended.
    bool next_found(int handle, dos::FindData& found);
    size_t open_searches() const { return searches_.size(); }

    // The scan code getch still owes for a key without a character code,
    // or -1.
    int console_pending = -1;

  private:
    host::OutputSink& output_;
    host::DirAccess& files_;
    std::string drive_c_;
    std::vector<void (*)()> exit_handlers_;
    bool exiting_ = false;
    bool holding_ = false;
    std::string held_stdout_;
    std::map<int, std::vector<dos::FindData>> searches_;
    int next_search_handle_ = 1;
};

} // namespace pc
