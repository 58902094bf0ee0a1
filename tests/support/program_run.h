// Runs the whole program in-process on the headless display and the virtual
// clock, as a scenario test needs it. The program's state is global, as its
// design has it, so a test case runs the program once (ctest gives every
// case its own process).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/headless.h"
#include "pc/machine.h"
#include "pc/serial_ports.h"
#include "pc/sim_attach.h"

namespace test {

class ProgramRun {
  public:
    // `script` drives the headless display (see host/script.h); an empty
    // script means no input at all. Fonts are found where the build puts
    // them unless `config` names other directories.
    explicit ProgramRun(const std::string& script = "", pc::MachineConfig config = {});
    // Runs orvical with `args` (without the program name); returns the exit
    // status as DOS sees it.
    int run(const std::vector<std::string>& args);

    pc::Machine& machine() { return *machine_; }
    // The serial and PS/2 hardware (made on first use, with no host devices).
    pc::SerialPorts& ports();
    // Plugs in simulated controllers as ORVICAL_SIM describes them; a bad
    // description fails the test.
    pc::SimulatedControllers& attach_sim(const std::string& config);
    sim::Controller& controller(size_t i = 0) { return sims_->controller(i); }
    host::HeadlessDisplay& display() { return *display_; }
    // What the program wrote to standard output and standard error.
    const std::string& out() const { return output_->out_text(); }
    const std::string& err() const { return output_->err_text(); }
    // Keeps a copy of the screen the first time the program waits for the
    // answer to `question` (see pc::AnswerWait); snapshot() returns it.
    void capture_at(const std::string& question);
    bool captured() const { return !snapshot_.empty(); }
    // The largest free heap block when the screen was captured.
    size_t snapshot_heap_free() const { return snapshot_heap_free_; }
    // Row text and attributes of the captured screen, 1-based.
    std::string snapshot_row(int row, int first = 1, int last = 80) const;
    uint8_t snapshot_attr(int row, int col) const;
    uint8_t snapshot_char(int row, int col) const;
    // The screen as the display last showed it.
    std::string dump() const { return display_->dump(); }

  private:
    std::shared_ptr<host::HeadlessDisplay> display_;
    std::shared_ptr<host::CapturedOutput> output_ = std::make_shared<host::CapturedOutput>();
    std::unique_ptr<pc::Machine> machine_;
    std::unique_ptr<pc::SerialPorts> ports_;
    std::unique_ptr<pc::SimulatedControllers> sims_;
    std::string capture_question_;
    std::vector<uint8_t> snapshot_;
    size_t snapshot_heap_free_ = 0;
};

} // namespace test
