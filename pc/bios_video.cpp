/*
 * Serves INT 10h by working directly on the machine's memory: the cells at segment B800h hold the
 * text, and the BIOS data area holds the mode, cursor and active page. service dispatches on AH;
 * its helpers take their state from the data area and store it back there, and text_screen builds
 * the display's view from the same bytes, so direct writes by a program show up as well. Graphics
 * modes and colours go to the adapter, once the mode switch has agreed to a graphics mode. The two
 * ports handled here keep a small state of their own.
 */
#include "pc/bios_video.h"

#include <algorithm>
#include <cstring>

#include "pc/machine.h"

namespace pc {

namespace {

// BIOS data area offsets (segment 0x40).
constexpr uint16_t bda_seg = 0x40;
constexpr uint16_t bda_video_mode = 0x49;
constexpr uint16_t bda_columns = 0x4A;
constexpr uint16_t bda_page_size = 0x4C;
constexpr uint16_t bda_page_start = 0x4E;
constexpr uint16_t bda_cursor_pos = 0x50; // eight pages, column then row
constexpr uint16_t bda_cursor_end = 0x60;
constexpr uint16_t bda_cursor_start = 0x61;
constexpr uint16_t bda_active_page = 0x62;
constexpr uint16_t bda_crtc_port = 0x63;
constexpr uint16_t bda_mode_select = 0x65;
constexpr uint16_t bda_rows_minus_one = 0x84;

constexpr uint16_t text_segment = 0xB800;
constexpr uint16_t text_page_bytes = 4096;
constexpr int cells_per_page = 80 * 25;
constexpr uint8_t blank_attribute = 0x07; // light grey on black

constexpr uint32_t bda(uint16_t offset) {
    return linear(bda_seg, offset);
}
// Each page has two bytes, and the mask wraps page numbers above 7. Page 2, for example, has its
// column at 40:54h and its row at 40:55h.
constexpr uint32_t cursor_col_of(uint8_t page) {
    return bda(uint16_t(bda_cursor_pos + 2 * (page & 7)));
}
constexpr uint32_t cursor_row_of(uint8_t page) {
    return cursor_col_of(page) + 1;
}

// The mode select byte a BIOS programs into port 0x3D8 for `mode`.
uint8_t mode_select_of(uint8_t mode) {
    if (mode == 7) return 0x29;
    if (mode <= 1) return 0x28;
    if (mode <= 3) return 0x29;
    return 0x2A;
}

} // namespace

BiosVideo::BiosVideo(Memory& memory, bool enhanced_adapter, std::function<void()> touched,
                     VideoAdapter* adapter, GraphicsModeSwitch* modes)
    : memory_(memory), enhanced_adapter_(enhanced_adapter), touched_(std::move(touched)),
      adapter_(adapter), modes_(modes) {
    // Text mode 3 on page 0, cursor in the lines 6-7 of its cell.
    memory_.pokeb(bda(bda_video_mode), 3);
    memory_.pokew(bda(bda_columns), 80);
    memory_.pokew(bda(bda_page_size), text_page_bytes);
    memory_.pokew(bda(bda_crtc_port), 0x3D4);
    memory_.pokeb(bda(bda_mode_select), mode_register_);
    memory_.pokeb(bda(bda_rows_minus_one), 24);
    memory_.pokeb(bda(bda_cursor_start), 0x06);
    memory_.pokeb(bda(bda_cursor_end), 0x07);
    // The DOS prompt's screen.
    clear_pages(1);
}

void BiosVideo::install(Machine& machine) {
    machine.set_service(0x10, [this](Regs& r) { service(r); });
    machine.ports().map(
        mode_port, status_port, [this](uint16_t p) { return read_port(p); },
        [this](uint16_t p, uint8_t v) { write_port(p, v); });
}

uint8_t BiosVideo::read_port(uint16_t port) {
    if (port == status_port) {
        ++status_reads_;
        // Successive status reads alternate between 09h and 00h, so a loop waiting for bit 0 or
        // bit 3 to be set or cleared ends after two reads at most, with no display timing behind
        // it.
        status_toggle_ = !status_toggle_;
        return status_toggle_ ? 0x09 : 0x00;
    }
    if (port == mode_port) return mode_register_;
    return 0xFF;
}

void BiosVideo::write_port(uint16_t port, uint8_t value) {
    if (port != mode_port) return;
    ++mode_register_writes_;
    mode_register_ = value;
}

uint8_t* BiosVideo::video(uint16_t segment) {
    // This runs once per call, not per write, so code that keeps the returned pointer can change
    // video memory without it.
    touched();
    return memory_.at(linear(segment, 0));
}

uint8_t* BiosVideo::page_cells(uint8_t page) {
    return memory_.at(linear(text_segment, 0) + (page & 7) * text_page_bytes);
}

void BiosVideo::clear_pages(int pages) {
    uint8_t* cells = memory_.at(linear(text_segment, 0));
    for (int i = 0; i < pages * cells_per_page; ++i) {
        cells[2 * i] = ' ';
        cells[2 * i + 1] = blank_attribute;
    }
}

host::TextScreen BiosVideo::text_screen() const {
    host::TextScreen s;
    uint8_t page = memory_.peekb(bda(bda_active_page)) & 7;
    s.cells = memory_.at(linear(text_segment, 0) + page * text_page_bytes);
    s.cursor_col = memory_.peekb(cursor_col_of(page));
    s.cursor_row = memory_.peekb(cursor_row_of(page));
    uint8_t start = memory_.peekb(bda(bda_cursor_start));
    uint8_t end = memory_.peekb(bda(bda_cursor_end));
    s.cursor_visible = !(start & 0x20) && (start & 0x1F) <= (end & 0x1F) &&
                       s.cursor_row < host::text_rows && s.cursor_col < host::text_cols;
    s.cursor_start = start & 0x1F;
    s.cursor_end = end & 0x1F;
    return s;
}

// Moves a window of the given page by AL lines, both corners included, and fills the vacated rows
// with blanks in attribute BH. The limits 24 and 79 keep an oversized lower right corner within
// the page.
void BiosVideo::scroll(Regs& r, uint8_t page) {
    int top = r.ch(), left = r.cl(), bottom = std::min<int>(r.dh(), 24),
        right = std::min<int>(r.dl(), 79);
    int lines = r.al();
    int height = bottom - top + 1;
    if (top > bottom || left > right) return;
    // AL = 0, or more lines than the window has, clears the whole window: with lines equal to
    // height, no row has a source inside it.
    if (lines == 0 || lines > height) lines = height;
    uint8_t* base = page_cells(page);
    auto cell = [&](int row, int col) { return base + 2 * (row * 80 + col); };
    bool up = r.ah() == 0x06;
    for (int i = 0; i < height; ++i) {
        // Rows are visited from the edge the text moves towards, so each source row is read before
        // it is overwritten. Scrolling rows 0 to 24 up by 1 copies row 1 to row 0 first; row 24,
        // whose source would be row 25, is blanked.
        int row = up ? top + i : bottom - i;
        int from = up ? row + lines : row - lines;
        for (int col = left; col <= right; ++col) {
            if ((up && from <= bottom) || (!up && from >= top)) {
                std::memcpy(cell(row, col), cell(from, col), 2);
            } else {
                cell(row, col)[0] = ' ';
                cell(row, col)[1] = r.bh();
            }
        }
    }
}

void BiosVideo::teletype(uint8_t ch, uint8_t page) {
    int col = memory_.peekb(cursor_col_of(page));
    int row = memory_.peekb(cursor_row_of(page));
    uint8_t* base = page_cells(page);
    switch (ch) {
    case '\r':
        col = 0;
        break;
    case '\n':
        ++row;
        break;
    case 0x08:
        if (col > 0) --col;
        break;
    case 0x07:
        break;
    default:
        base[2 * (row * 80 + col)] = ch;
        if (++col >= 80) {
            col = 0;
            ++row;
        }
    }
    // A line feed or a wrap after column 79 can bring the row to 25. The page then moves up by one
    // row of 160 bytes, and only the characters of the last row are blanked, so that row keeps the
    // attributes it had.
    if (row >= 25) {
        std::memmove(base, base + 160, 160 * 24);
        for (int c = 0; c < 80; ++c)
            base[2 * (24 * 80 + c)] = ' ';
        row = 24;
    }
    memory_.pokeb(cursor_col_of(page), uint8_t(col));
    memory_.pokeb(cursor_row_of(page), uint8_t(row));
}

void BiosVideo::set_text_mode(uint8_t al) {
    if (adapter_ && adapter_->in_graphics()) {
        adapter_->start_text();
        if (modes_) modes_->leave_graphics();
    }
    uint8_t mode = al & 0x7F;
    memory_.pokeb(bda(bda_video_mode), mode);
    memory_.pokew(bda(bda_columns), mode <= 1 ? 40 : 80);
    memory_.pokeb(bda(bda_rows_minus_one), 24);
    memory_.pokeb(bda(bda_active_page), 0);
    memory_.pokew(bda(bda_page_start), 0);
    for (uint8_t p = 0; p < 8; ++p)
        memory_.pokew(cursor_col_of(p), 0);
    uint8_t select = mode_select_of(mode);
    memory_.pokeb(bda(bda_mode_select), select);
    mode_register_ = select;
    memory_.pokeb(bda(bda_cursor_start), 0x06);
    memory_.pokeb(bda(bda_cursor_end), 0x07);
    // Bit 7 of AL asks for the text to be kept: 83h sets mode 3 without clearing, 03h clears.
    if (!(al & 0x80)) clear_pages(8);
}

bool BiosVideo::set_graphics_mode(uint16_t mode) {
    const GraphicsModeInfo* info = graphics_mode_info(mode);
    if (!info || !adapter_ || !modes_ || !adapter_->has_mode(mode)) return false;
    // The mode switch is asked before the adapter is started, so a refusal returns false with the
    // data area still describing the previous mode.
    if (!modes_->enter_graphics(*info)) return false;
    adapter_->start_graphics(*info);
    if (mode < 0x100) {
        // A standard mode: the data area tells it, with the rows of the
        // 8 x 16 character font.
        memory_.pokeb(bda(bda_video_mode), uint8_t(mode));
        // A 640 x 480 mode gives 80 columns and 480 / 16 - 1 = 29 as the last row. Modes from 100h
        // up leave these bytes alone, so vesa has to ask the adapter for the current mode.
        memory_.pokew(bda(bda_columns), uint16_t(info->width / 8));
        memory_.pokeb(bda(bda_rows_minus_one), uint8_t(info->height / 16 - 1));
    }
    memory_.pokeb(bda(bda_active_page), 0);
    memory_.pokew(bda(bda_page_start), 0);
    for (uint8_t p = 0; p < 8; ++p)
        memory_.pokew(cursor_col_of(p), 0);
    return true;
}

void BiosVideo::vesa(Regs& r) {
    if (!adapter_ || !adapter_->vesa()) return; // AX unchanged: no VESA BIOS
    // AL = 4Fh tells the caller that the function exists, and AH tells success (0) or failure (1).
    const uint16_t failed = 0x014F, done = 0x004F;
    switch (r.al()) {
    case 0x00: // controller information
        r.ax = done;
        break;
    case 0x02: { // set mode; bit 15 keeps memory, bit 14 asks for a linear buffer
        const uint16_t mode = r.bx & 0x3FFF;
        if (mode < 0x100) {
            if (graphics_mode_info(mode))
                r.ax = set_graphics_mode(mode) ? done : failed;
            else {
                // Bit 15 of BX becomes bit 7 of the mode byte, where set_text_mode looks for it:
                // BX = 8003h is passed on as 83h.
                set_text_mode(uint8_t(mode | ((r.bx & 0x8000) ? 0x80 : 0)));
                r.ax = done;
            }
        } else {
            r.ax = set_graphics_mode(mode) ? done : failed;
        }
        break;
    }
    case 0x03: // current mode
        r.bx = adapter_->in_graphics() ? adapter_->mode().mode : memory_.peekb(bda(bda_video_mode));
        r.ax = done;
        break;
    default:
        r.ax = failed;
        break;
    }
}

void BiosVideo::service(Regs& r) {
    touched();
    uint8_t page = memory_.peekb(bda(bda_active_page)) & 7;
    switch (r.ah()) {
    case 0x00: // set mode
        // Bit 7 is masked off to recognise the mode, but set_text_mode gets AL whole because it
        // acts on that bit.
        if (graphics_mode_info(r.al() & 0x7F))
            set_graphics_mode(r.al() & 0x7F);
        else
            set_text_mode(r.al());
        break;
    case 0x01: // cursor shape
        memory_.pokeb(bda(bda_cursor_start), r.ch());
        memory_.pokeb(bda(bda_cursor_end), r.cl());
        break;
    case 0x02: // cursor position
        memory_.pokeb(cursor_col_of(r.bh()), r.dl());
        memory_.pokeb(cursor_row_of(r.bh()), r.dh());
        break;
    case 0x03:
        r.set_dl(memory_.peekb(cursor_col_of(r.bh())));
        r.set_dh(memory_.peekb(cursor_row_of(r.bh())));
        r.set_ch(memory_.peekb(bda(bda_cursor_start)));
        r.set_cl(memory_.peekb(bda(bda_cursor_end)));
        break;
    case 0x05: // active page
        memory_.pokeb(bda(bda_active_page), r.al() & 7);
        memory_.pokew(bda(bda_page_start), uint16_t((r.al() & 7) * text_page_bytes));
        break;
    case 0x06: // scroll up
    case 0x07: // scroll down
        scroll(r, page);
        break;
    case 0x08: { // read character and attribute at the cursor
        uint8_t p = r.bh() & 7;
        int col = memory_.peekb(cursor_col_of(p));
        int row = memory_.peekb(cursor_row_of(p));
        // The word has the character in its low byte and the attribute in its high byte, so one
        // read fills AL and AH.
        r.ax = memory_.peekw(linear(text_segment, 0) + p * text_page_bytes + 2 * (row * 80 + col));
        break;
    }
    case 0x09: // write character and attribute at the cursor
    case 0x0A: {
        uint8_t p = r.bh() & 7;
        int col = memory_.peekb(cursor_col_of(p));
        int row = memory_.peekb(cursor_row_of(p));
        // The run stops at the end of the page and leaves the cursor where it was: at row 24,
        // column 70, CX = 20 writes only 10 cells. Function 0Ah keeps the attributes already
        // there.
        for (int i = 0; i < r.cx && row * 80 + col + i < cells_per_page; ++i) {
            uint32_t a = linear(text_segment, 0) + p * text_page_bytes + 2 * (row * 80 + col + i);
            memory_.pokeb(a, r.al());
            if (r.ah() == 0x09) memory_.pokeb(a + 1, r.bl());
        }
        break;
    }
    case 0x0E: // teletype output
        teletype(r.al(), page);
        break;
    case 0x0F: // current mode
        r.set_al(memory_.peekb(bda(bda_video_mode)));
        r.set_ah(uint8_t(memory_.peekw(bda(bda_columns))));
        r.set_bh(page);
        break;
    case 0x10: // colour table
        if (!adapter_) break;
        // Function 10h sets one entry from DH, CH and CL, and 15h returns components 0, 1 and 2 in
        // the same registers. Both limit the entry to 0 to 255.
        if (r.al() == 0x10) {
            adapter_->set_colour(r.bx & 0xFF, r.dh(), r.ch(), r.cl());
        } else if (r.al() == 0x15) {
            const int entry = r.bl();
            r.set_dh(adapter_->colour(entry, 0));
            r.set_ch(adapter_->colour(entry, 1));
            r.set_cl(adapter_->colour(entry, 2));
        }
        break;
    case 0x4F:
        vesa(r);
        break;
    case 0x12: // alternate select: information on an enhanced adapter
        // Without an enhanced adapter BL stays 10h, which is how a program learns that the call is
        // not supported.
        if (r.bl() == 0x10 && enhanced_adapter_) {
            r.set_bh(0); // colour
            r.set_bl(3); // 256 KiB
            r.cx = 0x0009;
        }
        break;
    case 0x1A: // display combination
        if (r.al() == 0 && enhanced_adapter_) {
            r.set_al(0x1A);
            r.bx = 0x0008; // colour VGA, no second display
        }
        break;
    default:
        break;
    }
}

} // namespace pc
