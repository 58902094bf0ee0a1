/*
 * Plugs simulated controllers into UART lines and the 8042's aux port, and drives them from the
 * machine's scheduler. A byte from the PC goes to the controller with the current time, while
 * output waits for a scheduled event that drains what is due and then schedules the next. Picture
 * sizes and finger moves reach the attached controllers through one shared touch screen.
 * Attachments and the screen unhook themselves when destroyed, so the machine and its ports must
 * outlive the object returned here.
 */
#include "pc/sim_attach.h"

#include <algorithm>

#include "pc/machine.h"

namespace pc {

namespace {

LineSettings pc_line(const sim::LineSettings& s) {
    Parity parity = s.parity == sim::Parity::odd    ? Parity::odd
                    : s.parity == sim::Parity::even ? Parity::even
                                                    : Parity::none;
    return LineSettings::from_baud(s.baud, s.data_bits, parity, s.stop_bits);
}

// Common part: the controller, and one scheduled event at the time its next
// character starts or its line settings change.
class Pump {
  public:
    Pump(Machine& machine, const sim::ControllerConfig& config)
        : machine_(machine), controller_(config) {
        // A touch given from outside (a test) needs its output pumped.
        controller_.set_output_listener([this] { reschedule(); });
    }
    virtual ~Pump() { machine_.scheduler().cancel(event_); }

  protected:
    uint64_t now() const { return machine_.now_us(); }

    // Keeps at most one event pending, at the earlier of the next output and the next line change.
    // It must run again after anything that can move either time, which is why receiving a byte
    // ends with it.
    void reschedule() {
        machine_.scheduler().cancel(event_);
        event_ = 0;
        uint64_t at =
            std::min(controller_.next_output_time_us(), controller_.line_change_time_us());
        if (at == sim::no_output_us) return;
        // A time already past is raised to now. The event id is cleared first because this event
        // has fired and must not be cancelled by a reschedule that pump() may set off.
        event_ = machine_.scheduler().schedule_at(std::max(at, now()), [this] {
            event_ = 0;
            pump();
            reschedule();
        });
    }

    // Must take out all output that is due: anything left over would make reschedule() schedule
    // another event at the current time.
    virtual void pump() = 0;

    Machine& machine_;
    sim::Controller controller_;
    EventId event_ = 0;
};

class SerialAttachment final : public SimulatedControllers::Attachment,
                               public LinePeer,
                               private Pump {
  public:
    SerialAttachment(Machine& machine, SerialLine& line, const sim::ControllerConfig& config)
        : Pump(machine, config), line_(line) {
        line_.attach(LineSide::endpoint, this);
        line_.set_modem_lines(LineSide::endpoint, modem_cts | modem_dsr | modem_dcd);
        // The settings are remembered as well as sent, so that pump() can tell a real change from
        // an ordinary output event.
        settings_ = controller_.line_settings(now());
        line_.set_settings(LineSide::endpoint, pc_line(settings_));
    }
    ~SerialAttachment() override { line_.attach(LineSide::endpoint, nullptr); }

    sim::Controller& controller() override { return controller_; }

    void receive(const LineByte& byte) override {
        controller_.receive(byte.value, byte.any_error(), now());
        reschedule();
    }

  private:
    void pump() override {
        sim::LineSettings s = controller_.line_settings(now());
        // A settings change goes to the line before any byte is drained, so bytes due at the same
        // moment are sent under the new settings.
        if (!(s == settings_)) {
            settings_ = s;
            line_.set_settings(LineSide::endpoint, pc_line(s));
        }
        uint8_t byte;
        while (controller_.next_output(now(), byte))
            line_.send(LineSide::endpoint, byte);
    }

    SerialLine& line_;
    sim::LineSettings settings_;
};

class AuxAttachment final : public SimulatedControllers::Attachment, private Pump {
  public:
    AuxAttachment(Machine& machine, Kbc8042& kbc, const sim::ControllerConfig& config)
        : Pump(machine, config), kbc_(kbc) {
        // The aux port has no line settings or line errors, so every byte is passed on as
        // error-free and pump() only moves bytes. The callback captures this object, so the
        // destructor has to disconnect it.
        kbc_.connect_aux([this](uint8_t byte) {
            controller_.receive(byte, false, now());
            reschedule();
        });
    }
    ~AuxAttachment() override { kbc_.connect_aux(nullptr); }

    sim::Controller& controller() override { return controller_; }

  private:
    void pump() override {
        uint8_t byte;
        while (controller_.next_output(now(), byte))
            kbc_.aux_device_sends(byte);
    }

    Kbc8042& kbc_;
};

// The sensors of the attached controllers, in front of the display.
class SensorScreen final : public TouchScreen {
  public:
    SensorScreen(Machine& machine, SimulatedControllers& sims) : machine_(machine), sims_(sims) {
        machine_.set_touch_screen(this);
    }
    ~SensorScreen() override { machine_.set_touch_screen(nullptr); }

    void picture_size(int width, int height) override {
        for (size_t i = 0; i < sims_.size(); ++i)
            sims_.controller(i).set_display(uint16_t(width), uint16_t(height));
    }
    void finger(int x, int y, bool down, uint64_t now_us) override {
        for (size_t i = 0; i < sims_.size(); ++i) {
            if (down)
                sims_.controller(i).finger_down(x, y, now_us);
            else
                sims_.controller(i).finger_up(now_us);
        }
    }

  private:
    Machine& machine_;
    SimulatedControllers& sims_;
};

} // namespace

SimulatedControllers::~SimulatedControllers() {
    // The touch screen goes first: it points at the controllers.
    touch_screen_.reset();
}

bool SimulatedControllers::occupies(uint16_t base) const {
    return std::find(bases_.begin(), bases_.end(), base) != bases_.end();
}

std::unique_ptr<SimulatedControllers>
attach_simulated_controllers(Machine& machine, SerialPorts& ports,
                             const std::vector<sim::ControllerConfig>& configs,
                             std::string& error) {
    auto sims = std::make_unique<SimulatedControllers>();
    for (const sim::ControllerConfig& c : configs) {
        // The mouse port is entered as 0x60, so two PS/2 controllers collide in occupies() just as
        // two on 0x3F8 would.
        uint16_t base = c.port.kind == sim::PortKind::ps2 ? 0x60 : c.port.base;
        if (sims->occupies(base)) {
            error = "two controllers on the same port (" + sim::describe(c) + ")";
            return nullptr;
        }
        if (c.port.kind == sim::PortKind::ps2) {
            sims->attached_.push_back(std::make_unique<AuxAttachment>(machine, ports.kbc(), c));
        } else {
            SerialLine* line = ports.add_uart(c.port.base, c.port.irq);
            // This catches a base held by something other than these controllers, such as a host
            // UART. Returning null destroys the attachments made so far, which detach themselves.
            if (!line) {
                error = "the port of " + sim::describe(c) + " is taken";
                return nullptr;
            }
            sims->attached_.push_back(std::make_unique<SerialAttachment>(machine, *line, c));
        }
        sims->bases_.push_back(base);
    }
    // With no configurations the result is empty but not null, and the machine's touch screen is
    // left alone. The screen keeps a reference to the heap object, which stays valid when the
    // unique_ptr is moved to the caller.
    if (sims->size() != 0) sims->touch_screen_ = std::make_unique<SensorScreen>(machine, *sims);
    return sims;
}

} // namespace pc
