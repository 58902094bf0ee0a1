// What the terminal display costs per change: the built program runs on a
// pseudo-terminal of 80 x 25, a scripted walk through the menus is typed
// into it, and for each key the bench counts the bytes the terminal receives
// and the cells that change on a model terminal fed with them. The figure is
// bytes per changed cell, with the bytes split into glyphs, colours (SGR),
// cursor moves and the rest (cursor shown or hidden).
#include <benchmark/benchmark.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <pty.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/support/vt_model.h"

namespace {

// Every figure should be at most this many bytes per changed cell.
constexpr double goal_bytes_per_cell = 4.0;

struct Step {
    const char* name;
    const char* keys;
    const char* shown; // on the screen after the key, or nullptr
    const char* gone;  // no longer on the screen after the key, or nullptr
};

constexpr Step menu_walk[] = {
    {"Alt+F opens File",
     "\x1b"
     "f",
     "Find Touch Screen", nullptr},
    {"Right File>Settings", "\x1b[C", "Original", "Find Touch Screen"},
    {"Right Settings>Tools", "\x1b[C", "Calibrate 2 point", "Original"},
    {"Left Tools>Settings", "\x1b[D", "Original", "Calibrate 2 point"},
    {"Escape closes it", "\x1b", nullptr, "Original"},
    {"Alt+H opens Help",
     "\x1b"
     "h",
     "Support", nullptr},
    {"A opens About", "a", "║ OK ║", nullptr},
    {"Enter closes About", "\r", nullptr, "║ OK ║"},
};

// The program on the master side of a pseudo-terminal.
class Session {
  public:
    bool start(std::string& error) {
        winsize ws{};
        ws.ws_col = 80;
        ws.ws_row = 25;
        pid_ = forkpty(&master_, nullptr, nullptr, &ws);
        if (pid_ < 0) {
            error = "forkpty failed";
            return false;
        }
        if (pid_ == 0) {
            setenv("TERM", "xterm-256color", 1);
            setenv("ORVICAL_DISPLAY", "terminal", 1);
            setenv("ORVICAL_SIM", "model=QS3,port=COM1", 1);
            setenv("ORVICAL_PS2", "none", 1);
            setenv("ORVICAL_CLOCK", "virtual", 1);
            for (int n = 2; n <= 8; ++n)
                setenv(("ORVICAL_COM" + std::to_string(n)).c_str(), "none", 1);
            execl(ORVICAL_BINARY, "orvical", static_cast<char*>(nullptr));
            _exit(127);
        }
        return true;
    }

    ~Session() {
        if (pid_ > 0) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == 0) {
                kill(pid_, SIGTERM);
                waitpid(pid_, &status, 0);
            }
        }
        if (master_ >= 0) ::close(master_);
    }

    // Reads until the program has written nothing for `quiet`; returns the
    // bytes read.
    size_t settle(std::chrono::milliseconds quiet) {
        size_t total = 0;
        char buf[65536];
        for (;;) {
            pollfd p{master_, POLLIN, 0};
            int r = ::poll(&p, 1, static_cast<int>(quiet.count()));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0) break; // the program has gone
            model.feed(std::string_view(buf, static_cast<size_t>(n)));
            received.append(buf, static_cast<size_t>(n));
            total += static_cast<size_t>(n);
        }
        return total;
    }

    bool wait_for(const char* text, std::chrono::seconds limit) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (!model.shows(text)) {
            if (std::chrono::steady_clock::now() > end) return false;
            settle(std::chrono::milliseconds(50));
        }
        return true;
    }

    void type(const char* keys) {
        std::string bytes(keys);
        ssize_t n = ::write(master_, bytes.data(), bytes.size());
        (void)n;
    }

    test::VtModel model;
    std::string received; // everything read, for the caller to take

  private:
    pid_t pid_ = -1;
    int master_ = -1;
};

struct Figure {
    size_t bytes = 0;
    int cells = 0;
    size_t glyph = 0, colour = 0, move = 0, other = 0;
};

// Splits what the terminal received into glyphs, SGR, cursor moves (CUP,
// CUU/CUD/CUF/CUB, CHA, VPA, IND, RI, CR, LF, BS) and other sequences.
void classify(const std::string& bytes, Figure& f) {
    for (size_t i = 0; i < bytes.size();) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == 0x1B && i + 1 < bytes.size() && bytes[i + 1] == '[') {
            size_t end = i + 2;
            while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E))
                ++end;
            char final = end < bytes.size() ? bytes[end] : 0;
            size_t length = end + 1 - i;
            bool is_private = i + 2 < bytes.size() && bytes[i + 2] == '?';
            if (final == 'm')
                f.colour += length;
            else if (!is_private && std::string_view("HfABCDGd").find(final) != std::string::npos)
                f.move += length;
            else
                f.other += length;
            i += length;
        } else if (c == 0x1B && i + 1 < bytes.size()) {
            (bytes[i + 1] == 'D' || bytes[i + 1] == 'M' ? f.move : f.other) += 2; // IND, RI
            i += 2;
        } else if (c == '\r' || c == '\n' || c == '\b') {
            ++f.move;
            ++i;
        } else if (c < 0x20) {
            ++f.other;
            ++i;
        } else {
            ++f.glyph;
            ++i;
        }
    }
}

void BM_MenuWalkBytesPerChangedCell(benchmark::State& state) {
    const auto quiet = std::chrono::milliseconds(300);
    std::vector<Figure> figures(std::size(menu_walk));
    for (auto _ : state) {
        Session session;
        std::string error;
        if (!session.start(error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        // The first search is over when the status window names the port.
        if (!session.wait_for("Connection ......... COM1", std::chrono::seconds(30))) {
            state.SkipWithError("the program did not come up with the controller on COM1");
            return;
        }
        session.settle(quiet);
        for (size_t i = 0; i < std::size(menu_walk); ++i) {
            const Step& step = menu_walk[i];
            test::VtModel::Cells before = session.model.cells();
            session.received.clear();
            session.type(step.keys);
            figures[i] = Figure{};
            figures[i].bytes = session.settle(quiet);
            classify(session.received, figures[i]);
            if (const char* dir = std::getenv("ORVICAL_BENCH_DUMP")) {
                // The frame's bytes, to look at with od -c.
                std::string path = std::string(dir) + "/frame" + std::to_string(i) + ".bin";
                if (FILE* file = std::fopen(path.c_str(), "wb")) {
                    std::fwrite(session.received.data(), 1, session.received.size(), file);
                    std::fclose(file);
                }
            }
            figures[i].cells = test::VtModel::changed_cells(before, session.model.cells());
            if ((step.shown && !session.model.shows(step.shown)) ||
                (step.gone && session.model.shows(step.gone))) {
                for (int r = 0; r < test::VtModel::rows; ++r)
                    std::fprintf(stderr, "%s\n", session.model.row_text(r).c_str());
                std::string what = std::string("the walk went wrong at: ") + step.name;
                state.SkipWithError(what.c_str());
                return;
            }
        }
        if (!session.model.error().empty()) {
            std::string what =
                "the model terminal did not understand the output: " + session.model.error();
            state.SkipWithError(what.c_str());
            return;
        }
        session.type("\x1b");
    }

    std::printf("%-22s %7s %7s %11s %5s   %6s %6s %6s %6s\n", "key", "bytes", "cells", "bytes/cell",
                "goal", "glyph", "colour", "move", "other");
    for (size_t i = 0; i < std::size(menu_walk); ++i) {
        const Figure& f = figures[i];
        double per_cell = f.cells > 0 ? double(f.bytes) / f.cells : 0.0;
        std::printf("%-22s %7zu %7d %11.2f %5.1f %-4s %6zu %6zu %6zu %6zu\n", menu_walk[i].name,
                    f.bytes, f.cells, per_cell, goal_bytes_per_cell,
                    per_cell <= goal_bytes_per_cell ? "" : "OVER", f.glyph, f.colour, f.move,
                    f.other);
        state.counters[menu_walk[i].name] = per_cell;
    }
    state.counters["goal"] = goal_bytes_per_cell;
}
BENCHMARK(BM_MenuWalkBytesPerChangedCell)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
