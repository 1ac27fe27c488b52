/*
 * Keeps the recorded screen size in static fields and derives the aspect ratio, a log text and
 * reduced resolutions from it. Init has to run first: until then the sizes are 0, aspect gives 0
 * and SetResolution refuses every scale.
 */
#include "ui/panels/ScreenInfo.h"

#include <cmath>

#include "core/log/Log.h"
#include "engine/system/Screen.h"
#include "runtime/Builder.h"
#include "runtime/Format.h"

namespace BF {

// The display's size goes straight into the static fields, while the screen's size goes only to
// the caller's variables; Init passes width and height for these.
void ScreenInfo::GetResolution(int& w, int& h) {
    const engine::Resolution r = engine::Screen::currentResolution();
    srcWidth = r.width;
    srcHeight = r.height;
    w = engine::Screen::width();
    h = engine::Screen::height();
}

float ScreenInfo::aspect() {
    return height != 0 ? float(width) / float(height) : 0.0f;
}

std::string ScreenInfo::toString() {
    return rt::Format("srcW:{0} srcH:{1} w:{2} h:{3}", srcWidth, srcHeight, width, height);
}

void ScreenInfo::SetResolution(float scale) {
    const float w = std::trunc(float(width) * scale), h = std::trunc(float(height) * scale);
    // The check is made on floats, before the casts to int, because casting an out-of-range float
    // is undefined. The negated form also turns away NaN, which fails every comparison.
    if (!std::isfinite(scale) || scale <= 0 || !(w >= 1 && h >= 1 && w <= 1e6f && h <= 1e6f)) {
        Log::Error("ScreenInfo.SetResolution: scale {0} of {1} x {2} gives no screen size", scale, width,
                   height);
        return;
    }
    // The recorded size is left alone, so calls do not compound: from 1920 x 1080, 0.5 asks for
    // 960 x 540 however often it is repeated.
    engine::Screen::SetResolution(int(w), int(h), true);
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterScreenInfo) {
    using BF::ScreenInfo;
    rt::Class<ScreenInfo>(m, "BF.ScreenInfo")
        .Static()
        .StaticField("width", &ScreenInfo::width)
        .StaticField("height", &ScreenInfo::height)
        .StaticField("srcWidth", &ScreenInfo::srcWidth)
        .StaticField("srcHeight", &ScreenInfo::srcHeight)
        .StaticMethod("Init", &ScreenInfo::Init)
        .StaticMethod("SetResolution", &ScreenInfo::SetResolution)
        .StaticMethod("toString", &ScreenInfo::toString)
        .StaticProperty("aspect", &ScreenInfo::aspect);
}
