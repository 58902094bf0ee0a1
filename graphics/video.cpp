#include "graphics/video.h"

#include "pc/graphics.h"
#include "pc/pc.h"

uint16_t graphics_mode = 0;
uint16_t adapter_code = 0;
uint16_t font_loaded = 0;

namespace {

constexpr uint8_t video_interrupt = 0x10;
constexpr uint8_t text_mode_80x25 = 0x03;

struct AdapterName {
    uint16_t code;
    const char* name;
};
constexpr AdapterName adapter_names[] = {
    {adapter_svga, "SVGA"}, {adapter_vga, "VGA"},   {adapter_ega, "EGA"}, {adapter_cga, "CGA"},
    {adapter_hgc, "HGC"},   {adapter_mcga, "MCGA"}, {adapter_mda, "MDA"}, {adapter_ocga, "OCGA"},
    {adapter_oega, "OEGA"}, {adapter_ovga, "OVGA"},
};

struct ModeName {
    uint16_t mode;
    const char* resolution;
    const char* colours;
};
constexpr ModeName mode_names[] = {
    {0x12, "640x480", "16"},     {0x101, "640x480", "256"}, {0x102, "800x600", "16"},
    {0x103, "800x600", "256"},   {0x104, "1024x768", "16"}, {0x105, "1024x768", "256"},
    {0x107, "1280x1024", "256"},
};

const ModeName* find_mode(uint16_t mode) {
    for (const ModeName& m : mode_names)
        if (m.mode == mode) return &m;
    return nullptr;
}

uint8_t current_video_mode() {
    pc::Regs r;
    r.set_ah(0x0F);
    pc::int86(video_interrupt, r);
    return r.al() & 0x7F;
}

// Text mode 3, unless the screen is in it already (setting it again would
// lose the DOS screen that the text interface is about to save). True when
// the screen is in mode 3 afterwards.
bool ensure_text_mode() {
    if (current_video_mode() == text_mode_80x25) return true;
    pc::Regs r;
    r.ax = text_mode_80x25;
    pc::int86(video_interrupt, r);
    return current_video_mode() == text_mode_80x25;
}

// Palette entry 6 as a light yellow (red 63, green 63, blue 21).
void remap_entry_6() {
    pc::Regs r;
    r.ax = 0x1010;
    r.bx = 6;
    r.set_dh(63);
    r.set_ch(63);
    r.set_cl(21);
    pc::int86(video_interrupt, r);
}

} // namespace

void graphics_probe(uint16_t requested) {
    font_loaded = 0;
    pc::graphics::VideoConfig config;
    pc::graphics::get_video_config(config);
    adapter_code = uint16_t(config.adapter);
    if (adapter_code == adapter_vga || adapter_code == adapter_ovga ||
        adapter_code == adapter_svga) {
        graphics_mode = (adapter_code == adapter_vga || requested == 0) ? 0x12 : requested;
        if (ensure_text_mode()) remap_entry_6();
    } else {
        graphics_mode = 0;
    }
}

void set_graphics_mode(uint16_t mode) {
    graphics_mode = mode;
}

const char* adapter_name() {
    for (const AdapterName& a : adapter_names)
        if (a.code == adapter_code) return a.name;
    return "UNKNOWN";
}

const char* mode_resolution_name() {
    const ModeName* m = find_mode(graphics_mode);
    return m ? m->resolution : "UNKNOWN";
}

const char* mode_colours_name() {
    const ModeName* m = find_mode(graphics_mode);
    return m ? m->colours : "UNKNOWN";
}
