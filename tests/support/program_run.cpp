/*
 * Builds a machine around a parsed script, a headless display and an output capture, then calls
 * orvical_main on it in the test's own process. The display and the capture are shared with the
 * machine, so the test can read them after the run. Ports and simulated controllers are made on
 * request. Since run() returns only when the program has ended, capture_at has to come before it.
 */
#include "tests/support/program_run.h"

#include <gtest/gtest.h>

#include "app/startup.h"
#include "host/script.h"

namespace test {

ProgramRun::ProgramRun(const std::string& script, pc::MachineConfig config) {
    host::Script parsed;
    std::string error;
    if (!host::parse_script(script, parsed, error)) ADD_FAILURE() << "bad test script: " << error;
    display_ = std::make_shared<host::HeadlessDisplay>(std::move(parsed));
    // A clock or font directories given by the caller are kept, while the display and output are
    // replaced in every case, because display(), out() and err() read this object's own.
    if (!config.clock) config.clock = std::make_shared<host::VirtualClock>();
    if (config.font_dirs.empty()) config.font_dirs = {ORVICAL_FONT_DIR};
    config.display = display_;
    config.output = output_;
    machine_ = std::make_unique<pc::Machine>(config);
}

pc::SerialPorts& ProgramRun::ports() {
    if (!ports_) ports_ = std::make_unique<pc::SerialPorts>(*machine_);
    return *ports_;
}

pc::SimulatedControllers& ProgramRun::attach_sim(const std::string& config) {
    std::vector<sim::ControllerConfig> configs;
    std::string error;
    if (!sim::parse_config(config, configs, error)) ADD_FAILURE() << "bad simulation: " << error;
    sims_ = pc::attach_simulated_controllers(*machine_, ports(), configs, error);
    // ADD_FAILURE records the failure but does not leave the function, so an empty set stands in
    // to give the returned reference something to refer to.
    if (!sims_) {
        ADD_FAILURE() << "cannot attach: " << error;
        sims_ = std::make_unique<pc::SimulatedControllers>();
    }
    return *sims_;
}

void ProgramRun::capture_at(const std::string& question) {
    capture_question_ = question;
    // Looks at the screen on every host poll until the question is asked.
    class Capture final : public host::HostSource {
      public:
        explicit Capture(ProgramRun& run) : run_(run) {}
        void poll() override {
            const char* q = run_.machine_->question();
            // An empty snapshot_ means nothing was captured yet, so later polls at the same
            // question leave the first copy alone. The null check must come before the comparison
            // with a std::string.
            if (run_.snapshot_.empty() && q && run_.capture_question_ == q) {
                const uint8_t* cells = run_.machine_->text_screen().cells;
                // 25 rows of 80 cells at two bytes each, character then attribute, make 4000
                // bytes.
                run_.snapshot_.assign(cells, cells + 4000);
                run_.snapshot_heap_free_ = run_.machine_->heap().largest_free();
            }
        }

      private:
        ProgramRun& run_;
    };
    // The source keeps a reference to this object, so a ProgramRun must not be moved after this
    // call.
    machine_->add_host_source(std::make_shared<Capture>(*this));
}

std::string ProgramRun::snapshot_row(int row, int first, int last) const {
    std::string text;
    for (int col = first; col <= last; ++col)
        text += char(snapshot_char(row, col));
    return text;
}

uint8_t ProgramRun::snapshot_char(int row, int col) const {
    // Row 2, column 3 is at 2 * (80 + 2) = 164, and its attribute at 165. Rows and columns are not
    // range-checked.
    return snapshot_.empty() ? 0 : snapshot_[2 * ((row - 1) * 80 + col - 1)];
}

uint8_t ProgramRun::snapshot_attr(int row, int col) const {
    return snapshot_.empty() ? 0 : snapshot_[2 * ((row - 1) * 80 + col - 1) + 1];
}

int ProgramRun::run(const std::vector<std::string>& args) {
    std::vector<std::string> strings{"orvical"};
    strings.insert(strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // Pointers are taken only once `strings` has its final size, since growing it could move the
    // characters. The closing null is not counted in the argument count, as for any C main.
    for (std::string& s : strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    return pc::run_program(*machine_, orvical_main, int(strings.size()), argv.data());
}

} // namespace test
