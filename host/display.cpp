/*
 * Supplies the default empty picture, whose width 0 means text mode.
 */
#include "host/display.h"

namespace host {

GraphicsFrame InputSink::graphics_frame() const {
    return GraphicsFrame{};
}

} // namespace host
