#include "pc/graphics.h"

#include "pc/machine.h"

namespace pc::graphics {

void get_video_config(VideoConfig& config) {
    Machine& m = *current_machine();
    m.service();
    config = VideoConfig{};
    config.mode = int16_t(m.peekb(0x449));
    config.text_cols = int16_t(m.peekw(0x44A));
    config.text_rows = int16_t(m.peekb(0x484) + 1);
    config.adapter = int16_t(m.graphics_adapter());
}

} // namespace pc::graphics
