/*
 * Decides which graphics mode the program uses and carries out the switches into and out of it.
 * graphics_probe records the adapter and a first mode, video_mode_picker can replace that mode,
 * and graphics_enter and graphics_leave act on it. They share graphics_mode, adapter_code,
 * font_loaded and font_info, so the probe has to run before the others. A missing font does not
 * stop a graphics screen: it runs with font_loaded at 0.
 */
#include "graphics/video.h"

#include <cstdio>
#include <cstring>

#include "common/state.h"
#include "link/messages.h"
#include "pc/pc.h"
#include "ui/dialog.h"
#include "ui/fields.h"
#include "ui/screen.h"

namespace gfx = pc::graphics;

uint16_t graphics_mode = 0;
uint16_t adapter_code = 0;
uint16_t font_loaded = 0;
FontInfo font_info;

// The available column is filled in by list_video_modes, which is why the table is not constant.
VideoModeChoice video_mode_choices[video_mode_choice_count] = {
    {0x12, 640, 480, 16, 0},     {0x101, 640, 480, 256, 0}, {0x102, 800, 600, 16, 0},
    {0x103, 800, 600, 256, 0},   {0x104, 1024, 768, 16, 0}, {0x105, 1024, 768, 256, 0},
    {0x107, 1280, 1024, 256, 0},
};
int16_t video_modes_listed = 0;

namespace {

constexpr uint8_t video_interrupt = 0x10;
constexpr uint8_t text_mode_80x25 = 0x03;

struct AdapterName {
    uint16_t code;
    const char* name;
};
// Matched on the whole code, not on single bits: SVGA is 0x88 and contains the VGA bit 0x08.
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
// Holds the same modes as video_mode_choices. A mode added only there could be picked but would be
// named UNKNOWN.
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
    // BIOS function 0Fh returns the mode in AL. Bit 7 can be set there to tell that the screen was
    // not cleared at the mode change, so it is masked off before comparing.
    return r.al() & 0x7F;
}

// Text mode 3, unless the screen is in it already (setting it again would
// lose the DOS screen that the text interface is about to save). True when
// the screen is in mode 3 afterwards.
bool ensure_text_mode() {
    if (current_video_mode() == text_mode_80x25) return true;
    return gfx::set_video_mode(gfx::mode_text_colour) != 0;
}

// Palette entry 6 as a light yellow (red 63, green 63, blue 21).
void remap_entry_6() {
    // Setting a video mode loads the default palette again, so this has to be repeated after each
    // return to text mode.
    gfx::remap_palette(6, gfx::rgb(63, 63, 21));
}

const MenuItem ok_button[] = {{"OK", 0, nullptr, nullptr, 0, nullptr}};

// The picker's lines: one label of 32 characters a mode that can be set.
char choice_labels[video_mode_choice_count][40];
// Entry n of the labels, items and modes describes the same line of the picker; only the first
// choice_count entries are filled.
PickItem choice_items[video_mode_choice_count];
uint16_t choice_modes[video_mode_choice_count];
int choice_count = 0;

void list_video_modes() {
    VideoConfig config;
    gfx::get_video_config(config);
    // The trials below really switch the screen, so the current mode is noted first and set again
    // after them.
    const int16_t remembered = config.mode;
    for (VideoModeChoice& c : video_mode_choices) {
        c.available = 0;
        // A Super VGA tries every mode in the table, a plain VGA only 0x12, and other adapters
        // none, which leaves their list empty.
        if (adapter_code == adapter_svga || (adapter_code == adapter_vga && c.mode == 0x12))
            c.available = gfx::set_video_mode(int16_t(c.mode)) ? 1 : 0;
    }
    if (adapter_code == adapter_svga || adapter_code == adapter_vga) {
        gfx::set_video_mode(remembered);
        if (remembered == gfx::mode_text_colour) remap_entry_6();
    }
    choice_count = 0;
    for (int k = 0; k < video_mode_choice_count; ++k) {
        const VideoModeChoice& c = video_mode_choices[k];
        if (!c.available) continue;
        // The letter comes from the table position, not the line number, so a mode keeps its
        // letter when others are missing: without 0x101 the list goes from A to C. The first label
        // reads "A.  640 x 480   16 colors (012H)".
        std::snprintf(choice_labels[choice_count], sizeof choice_labels[choice_count],
                      "%c. %4i x %-4i% 4i colors (%03XH)", 'A' + k, c.width, c.height, c.colours,
                      c.mode);
        choice_items[choice_count] = PickItem{choice_labels[choice_count], 0, nullptr};
        choice_modes[choice_count] = c.mode;
        ++choice_count;
    }
    video_modes_listed = 1;
}

} // namespace

void graphics_probe(uint16_t requested) {
    font_loaded = 0;
    VideoConfig config;
    gfx::get_video_config(config);
    adapter_code = uint16_t(config.adapter);
    if (adapter_code == adapter_vga || adapter_code == adapter_ovga ||
        adapter_code == adapter_svga) {
        // A plain VGA gets 0x12 whatever was requested. On the other two the requested mode is
        // taken untested; if it cannot be set, graphics_enter reports that later.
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

int graphics_enter() {
    // Without a graphics mode (an adapter with none) there is nothing to
    // enter: mode 0 would be a text mode.
    if (graphics_mode != 0 && gfx::set_video_mode(int16_t(graphics_mode))) {
        VideoConfig config;
        // Read after the switch, so that the font height is chosen from the rows of the graphics
        // mode and not of the text mode.
        gfx::get_video_config(config);
        font_loaded = uint16_t(load_screen_font(config, font_info));
        // Zeroes the description, so that measurements from an earlier font are not used when
        // loading fails.
        if (!font_loaded) font_info = FontInfo{};
        return 1;
    }
    int result;
    // Repeats until the box is answered with OK ('O') or ESC (27).
    do {
        result = dialog_box(13, 40, 1, 1, 0, ok_button, 1, 3, "SORRY!",
                            "The selected video graphics mode",
                            "is not supported by your video adapter.");
    } while (result != 27 && result != 'O');
    return 0;
}

int graphics_leave() {
    // The font is released only if one was loaded, so this can also follow a graphics_enter that
    // failed.
    if (font_loaded == 1) {
        gfx::unregister_fonts();
        font_loaded = 0;
    }
    if (!gfx::set_video_mode(gfx::mode_text_colour)) return 0;
    remap_entry_6();
    return 1;
}

int screen_font_height(int y_pixels) {
    switch (y_pixels) {
    case 600:
        return 18;
    case 768:
        return 22;
    case 1024:
        return 28;
    // Heights are matched on exact row counts; 480 rows end up here and get 15.
    default:
        return 15;
    }
}

int load_screen_font(const VideoConfig& config, FontInfo& info) {
    if (gfx::register_fonts(screen_font_file) <= 0) return 0;
    char options[32];
    // For 600 rows this gives "t'Helv'h18b": typeface Helv, 18 pixels high, best fit. Best fit may
    // settle on another size, so callers should measure with `info` and not with the requested
    // height.
    std::snprintf(options, sizeof options, "t'Helv'h%ib", screen_font_height(config.y_pixels));
    // A font that is registered but cannot be used is let go again, so that
    // the next graphics screen does not register it a second time.
    if (gfx::set_font(options) < 0 || gfx::get_font_info(info) != 0) {
        gfx::unregister_fonts();
        return 0;
    }
    gfx::set_gtext_vector(1, 0);
    return 1;
}

void video_mode_picker() {
    uint8_t saved[25 * 80 * 2];
    save_rect(1, 1, 25, 80, saved);
    // Comes after save_rect, because trying the modes wipes the text screen. The result is kept,
    // so later visits skip the switching.
    if (!video_modes_listed) list_video_modes();

    fill_rect(1, 1, 24, 80, ' ', uint8_t(screen_attr));
    show_status_message(nullptr);
    put_centred(6, 40, "Select Video Mode");
    fill_attr(8, 1, 9, 80, 0x1E);
    put_centred(8, 40, "This video mode is used for");
    put_centred(9, 40, "Calibrate, Draw, Color Bars, & Color Purity");
    put_centred(23, 40, "Press Enter to select or ESCape to return");

    const int chosen = pick_list(12, 25, choice_count, choice_items, 1);
    char message[64];
    if (chosen > 0) {
        // pick_list counts from 1, and a result of 0 or less leaves the mode alone.
        set_graphics_mode(choice_modes[chosen - 1]);
        // Adding 3 skips the letter, full stop and space at the front of the label.
        std::snprintf(message, sizeof message, "Video Mode set to %s",
                      choice_labels[chosen - 1] + 3);
    } else {
        std::snprintf(message, sizeof message, "Video Mode not changed");
    }
    // The screen goes back before the message is shown; the other way round, the saved picture
    // would overwrite it.
    restore_rect(1, 1, 25, 80, saved);
    show_status_message(message);
}
