/*
 * Answers for display 0 from Screen and keeps the sizes of further displays in one static list,
 * where display i sits in slot i - 1. Reading the size of an unknown index quietly gives 0, while
 * a bad change is reported and alters nothing.
 */
#include "engine/system/Display.h"

#include <vector>

#include "engine/log/Report.h"
#include "engine/system/Screen.h"

namespace engine {
namespace {
struct Size {
    int32_t width, height;
};
std::vector<Size>& Others() {  // displays 1 and up
    static std::vector<Size> d;
    return d;
}
}  // namespace

int32_t Display::count() {
    return 1 + int32_t(Others().size());
}

int32_t Display::renderingWidth(int32_t index) {
    if (index == 0) return Screen::width();
    if (index < 0 || index >= count()) return 0;
    return Others()[size_t(index - 1)].width;
}

int32_t Display::renderingHeight(int32_t index) {
    if (index == 0) return Screen::height();
    if (index < 0 || index >= count()) return 0;
    return Others()[size_t(index - 1)].height;
}

int32_t Display::Add(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) {
        ReportError("Display.Add: {0} x {1} is not a display size", width, height);
        return -1;
    }
    // The count includes the screen, so the list itself holds at most 7 entries.
    if (count() >= kMaxDisplays) {
        ReportError("Display.Add: at most {0} displays", kMaxDisplays);
        return -1;
    }
    Others().push_back({width, height});
    // The first display added gets index 1.
    return count() - 1;
}

void Display::SetRenderingResolution(int32_t index, int32_t width, int32_t height) {
    // Index 0 is refused too, as it has no slot here.
    if (index <= 0 || index >= count()) {
        ReportError("Display.SetRenderingResolution: no display {0} to size", index);
        return;
    }
    if (width <= 0 || height <= 0) {
        ReportError("Display.SetRenderingResolution: {0} x {1} is not a display size", width, height);
        return;
    }
    Others()[size_t(index - 1)] = {width, height};
}

void Display::Reset() {
    Others().clear();
}

}  // namespace engine
