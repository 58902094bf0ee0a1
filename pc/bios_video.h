// BIOS video services (INT 10h) over text memory at B800:0000, and the
// colour adapter's mode and status ports.
//
//   AH = 00h  set mode AL (bit 7: keep the screen)   01h  cursor shape CH, CL
//        02h  cursor position DH, DL of page BH      03h  read it, with the shape
//        05h  active page AL                         06h/07h  scroll up / down
//        08h  read character and attribute           09h/0Ah  write them CX times
//        0Eh  teletype output                        0Fh  current mode
//        10h  AL = 10h / 15h: set / read colour table entry BX (DH red, CH
//             green, CL blue, 6 bits each)
//        12h  BL = 10h: enhanced adapter information (BL unchanged without one)
//        1Ah  AL = 00h: display combination (an enhanced adapter only)
//        4Fh  VESA, on a Super VGA: AL = 00h information, 02h set mode BX,
//             03h current mode in BX; AX = 004Fh on success
//
// Mode 12h and the VESA modes go to the graphics adapter (pc/video_adapter)
// when it has them and the display can show them; a mode it cannot set
// leaves the mode as it was.
//
// The BIOS data area (segment 40h) keeps mode, columns, page size and start,
// the cursor of each page, the cursor shape, the active page and the mode
// select byte at 0040:0065 as a BIOS does.
#pragma once

#include <cstdint>
#include <functional>

#include "host/display.h"
#include "pc/memory.h"
#include "pc/pc.h"
#include "pc/video_adapter.h"

namespace pc {

class Machine;

// What the BIOS asks of the machine when a mode set begins or ends a
// graphics mode.
class GraphicsModeSwitch {
  public:
    virtual ~GraphicsModeSwitch() = default;
    // The picture of `mode` is to be shown; false when it cannot be.
    virtual bool enter_graphics(const GraphicsModeInfo& mode) = 0;
    virtual void leave_graphics() = 0;
};

class BiosVideo {
  public:
    static constexpr uint16_t mode_port = 0x3D8;
    static constexpr uint16_t status_port = 0x3DA;

    // Leaves memory as the BIOS does at power-on: text mode 3 on page 0, the
    // screen blank. `touched` runs at every use of the video BIOS or of video
    // memory (the display opens at the first).
    // Graphics modes need `adapter` and `modes`; without them only the text
    // modes are there.
    BiosVideo(Memory& memory, bool enhanced_adapter, std::function<void()> touched = nullptr,
              VideoAdapter* adapter = nullptr, GraphicsModeSwitch* modes = nullptr);
    BiosVideo(const BiosVideo&) = delete;
    BiosVideo& operator=(const BiosVideo&) = delete;

    // Takes INT 10h and the ports 0x3D8 to 0x3DA of `machine`.
    void install(Machine& machine);

    void service(Regs& r);
    // The status register's display enable (bit 0) and vertical retrace
    // (bit 3) change from read to read, so a loop that waits for a retrace
    // edge sees one.
    uint8_t read_port(uint16_t port);
    void write_port(uint16_t port, uint8_t value);

    uint8_t* video(uint16_t segment);
    // The active page and its cursor, as a display shows them.
    host::TextScreen text_screen() const;

    uint8_t mode_register() const { return mode_register_; }
    // Accesses of the program to the adapter's ports so far.
    uint64_t status_reads() const { return status_reads_; }
    uint64_t mode_register_writes() const { return mode_register_writes_; }

  private:
    void touched() {
        if (touched_) touched_();
    }
    uint8_t* page_cells(uint8_t page);
    void clear_pages(int pages);
    void scroll(Regs& r, uint8_t page);
    void teletype(uint8_t ch, uint8_t page);
    void set_text_mode(uint8_t al);
    // Starts graphics mode `mode`; false when the adapter or display cannot.
    bool set_graphics_mode(uint16_t mode);
    void vesa(Regs& r);

    Memory& memory_;
    bool enhanced_adapter_;
    std::function<void()> touched_;
    VideoAdapter* adapter_;
    GraphicsModeSwitch* modes_;
    uint8_t mode_register_ = 0x29;
    bool status_toggle_ = false;
    uint64_t status_reads_ = 0;
    uint64_t mode_register_writes_ = 0;
};

} // namespace pc
