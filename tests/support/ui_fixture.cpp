/*
 * Runs the text interface on a simulated machine with scripted input. Tests queue keys and clicks,
 * which changes nothing yet; the events reach the program one by one when the machine polls
 * read_input(), and the screen is recorded before each. The fixture and the machine share the
 * display object, so a test can go on queueing after the machine is built. Rows and columns are
 * 1-based for tests and converted here.
 */
#include "tests/support/ui_fixture.h"

#include "host/clock.h"
#include "tests/support/screen_text.h"
#include "ui/menu.h"
#include "ui/window.h"

namespace test {

void QueuedInputDisplay::read_input(uint64_t, host::InputSink& sink) {
    if (events_.empty()) return;
    const Event& e = events_.front();
    // One thing at a time, in order: an event goes in when the program has
    // taken the last key and has read the mouse since the last press or
    // release.
    if (sink.keys_waiting() != 0) return;
    // Applies to keys too once the mouse has been used. If the counter stood at 7 after a press,
    // the next event waits until it reaches 8, so a release cannot overtake its press.
    if (mouse_used_ && sink.mouse_reads() <= reads_at_mouse_event_) return;

    // Recorded before the event goes in, so the entry shows the result of the previous one. 4000
    // bytes are 80 x 25 cells of character and attribute.
    const host::TextScreen screen = sink.screen();
    seen_.push_back({std::string(reinterpret_cast<const char*>(screen.cells), 4000),
                     screen.cursor_row + 1, screen.cursor_col + 1, screen.cursor_visible});
    if (e.kind == Event::key) {
        sink.key(e.bios_key);
    } else {
        // Mouse positions are in units of 8 per cell from 0: row 2, column 3 becomes x 16, y 8.
        sink.mouse((e.col - 1) * 8, (e.row - 1) * 8, e.kind == Event::press);
        reads_at_mouse_event_ = sink.mouse_reads();
        mouse_used_ = true;
    }
    events_.pop_front();
}

std::string QueuedInputDisplay::Seen::text(int row, int first, int last) const {
    std::string s;
    for (int col = first; col <= last; ++col)
        s += char(ch(row, col));
    return s;
}

void QueuedInputDisplay::key(uint16_t bios_key) {
    events_.push_back({Event::key, bios_key, 0, 0});
}

void QueuedInputDisplay::click(int row, int col, int release_row, int release_col) {
    events_.push_back({Event::press, 0, row, col});
    events_.push_back({Event::release, 0, release_row, release_col});
}

uint16_t bios_key_of(KeyCode code) {
    // Codes from 256 up carry a scan code, which goes into the high byte over a zero character:
    // 328 gives 72, hence 0x4800.
    if (code >= 256) return static_cast<uint16_t>((code - 256) << 8);
    return static_cast<uint16_t>(code);
}

UiTest::UiTest(bool start_ui, bool mouse) {
    new_machine(true, mouse);
    if (start_ui) ui_start();
}

void UiTest::new_machine(bool enhanced_adapter, bool mouse, int graphics_adapter) {
    // Destroys the old machine first; the assignment at the end alone would build the new one
    // while the old still existed.
    machine_.reset();
    // The interface keeps its state in globals; each machine starts afresh.
    ui_colours = UiColours{};
    screen_state = ScreenState{};
    mouse_state = MouseState{};
    background_window = nullptr;
    last_bar = nullptr;
    bar_columns = nullptr;
    bar_letters = nullptr;
    cascade_depth = 0;

    display_ = std::make_shared<QueuedInputDisplay>(mouse);
    pc::MachineConfig cfg;
    cfg.clock = std::make_shared<host::VirtualClock>();
    cfg.display = display_;
    cfg.enhanced_adapter = enhanced_adapter;
    cfg.graphics_adapter = graphics_adapter;
    output_ = std::make_shared<host::CapturedOutput>();
    cfg.output = output_;
    machine_ = std::make_unique<pc::Machine>(cfg);
}

UiTest::~UiTest() = default;

void UiTest::keys(std::initializer_list<KeyCode> codes) {
    for (KeyCode c : codes)
        display_->key(bios_key_of(c));
}

void UiTest::type(const char* text) {
    for (const char* p = text; *p; ++p)
        display_->key(bios_key_of(static_cast<KeyCode>(*p)));
}

uint8_t UiTest::ch(int row, int col) {
    return char_at(*machine_, row, col);
}
uint8_t UiTest::attr(int row, int col) {
    return attr_at(*machine_, row, col);
}
std::string UiTest::text(int row, int first, int last) {
    return row_text(*machine_, row, first, last);
}
std::string UiTest::dump() {
    return screen_dump(*machine_);
}

std::string UiTest::snapshot() {
    const uint8_t* cells = machine_->text_screen().cells;
    return std::string(reinterpret_cast<const char*>(cells), 4000);
}

int UiTest::cur_row() {
    return machine_->text_screen().cursor_row + 1;
}
int UiTest::cur_col() {
    return machine_->text_screen().cursor_col + 1;
}
bool UiTest::cur_visible() {
    return machine_->text_screen().cursor_visible;
}

void UiTest::fill_pattern() {
    uint8_t* mem = machine_->video(0xB800);
    // Characters repeat every 90 cells and attributes every 127. These periods share no factor, so
    // a pair would recur only after 11430 cells and all 2000 are distinct.
    for (int i = 0; i < 2000; ++i) {
        mem[2 * i] = static_cast<uint8_t>('!' + i % 90);
        mem[2 * i + 1] = static_cast<uint8_t>(1 + i % 127);
    }
}

} // namespace test
