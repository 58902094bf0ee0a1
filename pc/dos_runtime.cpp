/*
 * Holds a program's exit handlers, standard output and directory searches; exit unwinds to the
 * caller by throwing ProgramExit.
 */
#include "pc/dos_runtime.h"

namespace pc {

DosRuntime::DosRuntime(host::OutputSink& output, host::DirAccess& files, std::string drive_c)
    : output_(output), files_(files), drive_c_(std::move(drive_c)) {}

int DosRuntime::atexit(void (*handler)()) {
    if (exit_handlers_.size() >= exit_handler_slots) return -1;
    exit_handlers_.push_back(handler);
    return 0;
}

void DosRuntime::exit(int status) {
    if (!exiting_) {
        exiting_ = true;
        while (!exit_handlers_.empty()) {
            void (*h)() = exit_handlers_.back();
            // Taken off before it runs, so a handler that registers another has that one run next.
            exit_handlers_.pop_back();
            h();
        }
    }
    // An exit called from a handler comes straight here and abandons the handlers still waiting.
    throw ProgramExit{status};
}

void DosRuntime::write_stdout(const char* text, size_t length) {
    if (holding_)
        held_stdout_.append(text, length);
    else
        output_.out(text, length);
}

void DosRuntime::hold_stdout(bool hold) {
    holding_ = hold;
    if (hold || held_stdout_.empty()) return;
    std::string text;
    text.swap(held_stdout_);
    output_.out(text.data(), text.size());
}

int DosRuntime::start_search(std::vector<dos::FindData> entries) {
    int handle = next_search_handle_++;
    searches_[handle] = std::move(entries);
    return handle;
}

bool DosRuntime::next_found(int handle, dos::FindData& found) {
    auto it = searches_.find(handle);
    if (it == searches_.end()) return false;
    // A search stays open until it is asked once past its last entry: two entries take three
    // calls.
    if (it->second.empty()) {
        searches_.erase(it);
        return false;
    }
    found = it->second.front();
    found.handle = handle;
    it->second.erase(it->second.begin());
    return true;
}

} // namespace pc
