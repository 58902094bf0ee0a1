/*
 * Draws on an 80 by 25 text page by writing characters and attributes straight into video memory,
 * and wraps the BIOS and mouse-driver interrupts for mode, cursor, keys and pointer. Drawing turns
 * a 1-based row and column into a byte offset, while guard objects hide the pointer and, when
 * screen_state.retrace_sync is set, time the access to the retrace. screen_init must run before
 * any drawing, because it settles the segment and the sync flag kept in screen_state. The pointer
 * is not shown, hidden or polled until mouse_reset has found a driver. Keys and clicks come
 * together in wait_key_or_click.
 */
#include "ui/screen.h"

#include <cstring>

#include "pc/pc.h"

UiColours ui_colours;
ScreenState screen_state;
MouseState mouse_state;

namespace {

// Page 0 holds a character byte and an attribute byte for each cell, so valid offsets run from 0
// to 3999.
constexpr int screen_bytes = 80 * 25 * 2;
constexpr int row_bytes = 160;

constexpr uint16_t crt_status_port = 0x3DA;
constexpr uint16_t crt_mode_port = 0x3D8;
constexpr uint8_t crt_status_hretrace = 0x01;
constexpr uint8_t crt_status_vretrace = 0x08;
constexpr uint8_t crt_mode_display_off = 0x25;
// Mode control value the BIOS keeps at 0040:0065.
constexpr uint16_t bios_data_segment = 0x40;
constexpr uint16_t bios_crt_mode_offset = 0x65;
// An adapter whose status port never changes must not hang the program: a
// retrace wait gives up after this many reads (a real retrace comes within
// a few hundred of them).
constexpr int retrace_poll_limit = 20000;

// Bit 5 of the cursor's start line turns the cursor off; cursor_visible compares against the same
// value.
constexpr uint16_t cursor_invisible_start = 0x20;

// Offset of the cell's character byte; the attribute is at offset + 1. (1, 1) gives 0 and (25, 80)
// gives 24 * 160 + 158 = 3998. Column 81 gives the same offset as column 1 of the next row, which
// is how put_string runs on.
int offset_of(int row, int col) {
    return (row - 1) * row_bytes + (col - 1) * 2;
}
bool in_page(int offset) {
    return offset >= 0 && offset + 1 < screen_bytes;
}

uint8_t* video() {
    return pc::video_memory(screen_state.video_segment);
}

// The pointer is taken off the screen around every write.
class PointerHidden {
  public:
    // The drawing functions declare this guard ahead of CellWrite or BlockWrite, so it is
    // destroyed last: the display or the interrupts are back on before the pointer is shown.
    PointerHidden() { mouse_hide(); }
    ~PointerHidden() { mouse_show(); }
    PointerHidden(const PointerHidden&) = delete;
    PointerHidden& operator=(const PointerHidden&) = delete;
};

// Returns nothing to tell a reached state from an exhausted poll count, so the callers go on with
// their write either way.
void wait_status(uint8_t bit, bool set) {
    for (int i = 0; i < retrace_poll_limit; ++i) {
        if (((pc::inp(crt_status_port) & bit) != 0) == set) return;
    }
}

// A single-cell write: with retrace sync, done at the start of a horizontal
// retrace with interrupts off.
class CellWrite {
  public:
    CellWrite() {
        if (screen_state.retrace_sync) {
            pc::disable();
            // The first wait lets a retrace already under way run out, since little of it may be
            // left; the second then catches the start of the next one. Interrupts are already off,
            // so no handler can use up the short interval before the write.
            wait_status(crt_status_hretrace, false);
            wait_status(crt_status_hretrace, true);
        }
    }
    ~CellWrite() {
        if (screen_state.retrace_sync) pc::enable();
    }
    CellWrite(const CellWrite&) = delete;
    CellWrite& operator=(const CellWrite&) = delete;
};

// A block transfer: with retrace sync, the display is switched off from the
// start of a vertical retrace until the transfer is done.
class BlockWrite {
  public:
    BlockWrite() {
        if (screen_state.retrace_sync) {
            wait_status(crt_status_vretrace, true);
            pc::outp(crt_mode_port, crt_mode_display_off);
        }
    }
    // The mode port cannot be read back, so the value to restore comes from the BIOS's own copy.
    ~BlockWrite() {
        if (screen_state.retrace_sync)
            pc::outp(crt_mode_port, pc::peekb(bios_data_segment, bios_crt_mode_offset));
    }
    BlockWrite(const BlockWrite&) = delete;
    BlockWrite& operator=(const BlockWrite&) = delete;
};

// Cells outside page 0 are never touched: a caller's rectangle that runs off
// the screen loses those cells instead of writing past video memory.
void set_byte(uint8_t* mem, int offset, uint8_t value) {
    if (offset >= 0 && offset < screen_bytes) mem[offset] = value;
}
uint8_t get_byte(const uint8_t* mem, int offset, uint8_t outside) {
    return offset >= 0 && offset < screen_bytes ? mem[offset] : outside;
}

// Calls fn with each cell's character offset, row by row from the left. save_rect and restore_rect
// depend on this order to keep their buffers in step. A rectangle with bottom < top or right <
// left yields no calls.
template <typename CellFn> void for_each_cell(int top, int left, int bottom, int right, CellFn fn) {
    for (int row = top; row <= bottom; ++row)
        for (int col = left; col <= right; ++col)
            fn(offset_of(row, col));
}

void bios_video(pc::Regs& r) {
    pc::int86(0x10, r);
}

uint8_t video_mode() {
    pc::Regs r;
    r.set_ah(0x0F);
    bios_video(r);
    return r.al();
}

void read_cursor(pc::Regs& r) {
    r = {};
    r.set_ah(0x03);
    r.set_bh(0);
    bios_video(r);
}

void set_cursor_shape(uint8_t start, uint8_t end) {
    pc::Regs r;
    r.set_ah(0x01);
    r.set_ch(start);
    r.set_cl(end);
    bios_video(r);
}

// Reads the shape once, with -1 meaning not read yet. It has to happen before the first
// set_cursor_shape, or cursor_hide would record its own invisible shape and cursor_show could not
// bring the cursor back.
void remember_cursor_shape() {
    if (screen_state.cursor_start != -1) return;
    pc::Regs r;
    read_cursor(r);
    screen_state.cursor_start = r.ch();
    screen_state.cursor_end = r.cl();
}

void mouse_call(uint16_t function, pc::Regs& r) {
    r.ax = function;
    pc::int86(0x33, r);
}

} // namespace

void screen_init() {
    uint8_t mode = video_mode();
    // Modes 2, 3 and 7 are the 80-column text modes that the offset arithmetic fits; from any
    // other mode the program switches to mode 3.
    if (mode != 2 && mode != 3 && mode != 7) {
        pc::Regs r;
        r.ax = 0x0003;
        bios_video(r);
        mode = 3;
    }
    // Offsets count from the start of the segment, so page 0 must be the one displayed.
    pc::Regs page;
    page.ax = 0x0500;
    bios_video(page);

    // Enhanced adapter information: an adapter without an enhanced BIOS
    // leaves BL as it was.
    pc::Regs ega;
    ega.set_ah(0x12);
    ega.set_bl(0x10);
    bios_video(ega);
    // Without an enhanced BIOS, mode 7 means a monochrome adapter with its text memory at B000;
    // modes 2 and 3 keep the default B800 and turn on the retrace waits.
    if (ega.bl() == 0x10) {
        if (mode == 7)
            screen_state.video_segment = 0xB000;
        else
            screen_state.retrace_sync = 1;
    }
}

void fill_rect(int top, int left, int bottom, int right, uint8_t ch, uint8_t attr) {
    PointerHidden hidden;
    BlockWrite block;
    uint8_t* mem = video();
    for_each_cell(top, left, bottom, right, [&](int off) {
        set_byte(mem, off, ch);
        set_byte(mem, off + 1, attr);
    });
}

void put_cell(int row, int col, uint8_t ch, uint8_t attr) {
    PointerHidden hidden;
    CellWrite write;
    uint8_t* mem = video();
    int off = offset_of(row, col);
    set_byte(mem, off, ch);
    set_byte(mem, off + 1, attr);
}

void fill_attr(int top, int left, int bottom, int right, uint8_t attr) {
    PointerHidden hidden;
    BlockWrite block;
    uint8_t* mem = video();
    for_each_cell(top, left, bottom, right, [&](int off) { set_byte(mem, off + 1, attr); });
}

void put_attr(int row, int col, uint8_t attr) {
    PointerHidden hidden;
    CellWrite write;
    set_byte(video(), offset_of(row, col) + 1, attr);
}

void fill_chars(int top, int left, int bottom, int right, uint8_t ch) {
    PointerHidden hidden;
    BlockWrite block;
    uint8_t* mem = video();
    for_each_cell(top, left, bottom, right, [&](int off) { set_byte(mem, off, ch); });
}

void put_char(int row, int col, uint8_t ch) {
    PointerHidden hidden;
    CellWrite write;
    set_byte(video(), offset_of(row, col), ch);
}

// Stops at the terminator or at the first cell outside the page: three characters at (25, 79) use
// offsets 3996 and 3998, and the third is dropped. Attributes stay as they were, so the area must
// have been coloured beforehand.
void put_string(int row, int col, const char* text) {
    PointerHidden hidden;
    uint8_t* mem = video();
    int off = offset_of(row, col);
    for (const char* p = text; *p != '\0' && in_page(off); ++p, off += 2) {
        CellWrite write;
        mem[off] = static_cast<uint8_t>(*p);
    }
}

// Cells outside the page still take two buffer bytes, filled with a blank and the shadow
// attribute, so the buffer always has the full size of the rectangle.
void save_rect(int top, int left, int bottom, int right, uint8_t* buffer) {
    PointerHidden hidden;
    BlockWrite block;
    const uint8_t* mem = video();
    for_each_cell(top, left, bottom, right, [&](int off) {
        *buffer++ = get_byte(mem, off, ' ');
        *buffer++ = get_byte(mem, off + 1, shadow_attr);
    });
}

void restore_rect(int top, int left, int bottom, int right, const uint8_t* buffer) {
    PointerHidden hidden;
    BlockWrite block;
    uint8_t* mem = video();
    for_each_cell(top, left, bottom, right, [&](int off) {
        // The buffer advances even when set_byte drops the cell, which keeps it matched to what
        // save_rect stored.
        set_byte(mem, off, *buffer++);
        set_byte(mem, off + 1, *buffer++);
    });
}

void move_rect(int top, int left, int bottom, int right, int dest_row, int dest_col) {
    PointerHidden hidden;
    BlockWrite block;
    uint8_t* mem = video();
    const int rows = bottom - top + 1;
    const int cells = right - left + 1;
    const int src = offset_of(top, left);
    const int dst = offset_of(dest_row, dest_col);
    auto copy_cell = [&](int from, int to) {
        set_byte(mem, to, get_byte(mem, from, ' '));
        set_byte(mem, to + 1, get_byte(mem, from + 1, shadow_attr));
    };
    // Comparing the two top-left offsets is enough to choose the direction. Moving rows 1-3 down
    // by one gives src 0 and dst 160, so row 3 is copied to row 4 before row 2 overwrites it.
    if (dst > src) {
        // Backwards from the bottom-right cell, so that nothing is
        // overwritten before it has been read.
        for (int r = rows - 1; r >= 0; --r)
            for (int c = cells - 1; c >= 0; --c)
                copy_cell(src + r * row_bytes + c * 2, dst + r * row_bytes + c * 2);
    } else {
        // Moving towards the start of the page needs the opposite order: with rows 2-4 going up by
        // one, row 3 is read before row 4 lands on it.
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cells; ++c)
                copy_cell(src + r * row_bytes + c * 2, dst + r * row_bytes + c * 2);
    }
}

// Half the length is rounded down: 7 characters around column 40 fill 37-43, and 8 fill 36-43,
// with the extra one on the left.
void put_centred(int row, int centre_col, const char* text) {
    put_string(row, centre_col - static_cast<int>(std::strlen(text)) / 2, text);
}

// hot_index counts from 0. The attribute goes on after the text, and only that one cell changes
// colour.
void put_hotkey_label(int row, int col, int hot_index, const char* text) {
    put_string(row, col, text);
    put_attr(row, col + hot_index, ui_colours.hotkey);
}

// The outer guard keeps the pointer hidden for the whole frame: the mouse driver counts nested
// hides, so the show at the end of each put_cell does not bring it back and cause flicker.
void draw_frame(int top, int left, int bottom, int right, int single, uint8_t attr) {
    const FrameChars& f = single ? frame_single : frame_double;
    PointerHidden hidden;
    put_cell(top, left, f.top_left, attr);
    put_cell(top, right, f.top_right, attr);
    put_cell(bottom, left, f.bottom_left, attr);
    put_cell(bottom, right, f.bottom_right, attr);
    for (int col = left + 1; col <= right - 1; ++col) {
        put_cell(top, col, f.horizontal, attr);
        put_cell(bottom, col, f.horizontal, attr);
    }
    for (int row = top + 1; row <= bottom - 1; ++row) {
        put_cell(row, left, f.vertical, attr);
        put_cell(row, right, f.vertical, attr);
    }
}

void draw_box(int top, int left, int bottom, int right, uint8_t attr, BoxStyle style) {
    fill_rect(top, left, bottom, right, ' ', attr);
    const int kind = style & box_frame_mask;
    if (kind != box_no_frame) draw_frame(top, left, bottom, right, kind, attr);
    // Only attributes change, so the text under the shadow stays readable. For a box from (5, 10)
    // to (8, 20) the shadow covers rows 6-8 in columns 21-22 and row 9 in columns 12-22.
    if (style & box_shadow) {
        fill_attr(top + 1, right + 1, bottom, right + 2, shadow_attr);
        fill_attr(bottom + 1, left + 2, bottom + 1, right + 2, shadow_attr);
    }
}

int is_colour_mode() {
    const uint8_t mode = video_mode();
    return mode == 0 || mode == 2 || mode == 7 ? 0 : 1;
}

void cursor_hide() {
    remember_cursor_shape();
    set_cursor_shape(cursor_invisible_start, 0);
}

void cursor_show() {
    remember_cursor_shape();
    set_cursor_shape(static_cast<uint8_t>(screen_state.cursor_start),
                     static_cast<uint8_t>(screen_state.cursor_end));
}

// The BIOS counts rows and columns from 0, so 1 is taken off here and added again in cursor_row
// and cursor_col.
void cursor_move(int row, int col) {
    pc::Regs r;
    r.set_ah(0x02);
    r.set_bh(0);
    r.set_dh(static_cast<uint8_t>(row - 1));
    r.set_dl(static_cast<uint8_t>(col - 1));
    bios_video(r);
}

int cursor_row() {
    pc::Regs r;
    read_cursor(r);
    return r.dh() + 1;
}

int cursor_col() {
    pc::Regs r;
    read_cursor(r);
    return r.dl() + 1;
}

int cursor_visible() {
    pc::Regs r;
    read_cursor(r);
    return r.ch() < cursor_invisible_start ? 1 : 0;
}

// Only peeks: the BIOS sets the zero flag when the buffer is empty and leaves a waiting key in
// place for get_key.
int key_available() {
    pc::Regs r;
    r.set_ah(0x01);
    pc::int86(0x16, r);
    return r.zero ? 0 : 1;
}

KeyCode get_key() {
    while (!key_available()) {
    }
    pc::Regs r;
    r.set_ah(0x00);
    pc::int86(0x16, r);
    // A zero character byte marks a key without a character, told apart by its scan code: F1 has
    // scan code 59 and becomes 315.
    if (r.al() != 0) return static_cast<KeyCode>(r.al());
    return static_cast<KeyCode>(256 + r.ah());
}

// A result of 0 means no mouse driver, and clearing present turns the later mouse calls into
// no-ops. A reset leaves the pointer hidden until mouse_show.
int mouse_reset() {
    mouse_state.present = 1;
    pc::Regs r;
    mouse_call(0x0000, r);
    if (r.ax == 0) mouse_state.present = 0;
    return r.ax;
}

void mouse_show() {
    if (!mouse_state.present) return;
    pc::Regs r;
    mouse_call(0x0001, r);
}

void mouse_hide() {
    if (!mouse_state.present) return;
    pc::Regs r;
    mouse_call(0x0002, r);
}

void mouse_read() {
    // Cleared first so that without a mouse no old click or position remains. The driver reports
    // pixels, 8 to a cell: x = 632 gives column 80.
    mouse_state.row = 0;
    mouse_state.col = 0;
    mouse_state.left = 0;
    if (!mouse_state.present) return;
    pc::Regs r;
    mouse_call(0x0003, r);
    mouse_state.left = (r.bx & 1) ? 1 : 0;
    mouse_state.row = static_cast<int16_t>(r.dx / 8 + 1);
    mouse_state.col = static_cast<int16_t>(r.cx / 8 + 1);
}

// A press is looked for before a key, so a key typed during a click stays in the buffer for the
// next call. Without a mouse, left stays 0 and only a key ends the wait.
int wait_key_or_click() {
    for (;;) {
        mouse_read();
        if (mouse_state.left) break;
        if (key_available()) return get_key();
    }
    // Act where the button comes up.
    do {
        pc::idle();
        mouse_read();
    } while (mouse_state.left);
    return input_click;
}

int fold_upper(int code) {
    return code >= 'a' && code <= 'z' ? code - 'a' + 'A' : code;
}
