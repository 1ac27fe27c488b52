// The rectangles of the grid geometry, for hot code.
#include "core/geometry/xRect.h"
#include "runtime/Builder.h"

// Registers the float and the integer rectangle with the runtime's type builder. Each string is
// the registered name and the member pointer beside it the C++ side, so renaming a C++ member
// changes the pointer here while the string can stay as it is.
DURU_REGISTER_TYPES(RegisterGridsRects) {
    using BF::xRect;
    using BF::xRectInt;
    // Reset and isContain are each registered twice under one name; rt::Overload picks the C++
    // overload by its parameter list, since a bare &xRect::Reset would be ambiguous. An overload
    // added to the class needs its own entry here.
    rt::Class<xRect>(m, "BF.xRect")
        .Field("xMin", &xRect::xMin)
        .Field("xMax", &xRect::xMax)
        .Field("yMin", &xRect::yMin)
        .Field("yMax", &xRect::yMax)
        .Ctor<float, float, float, float>()
        .Ctor<const engine::Rect&>()
        .Method("Reset", rt::Overload<float, float, float, float>(&xRect::Reset))
        .Method("Reset", rt::Overload<const engine::Rect&>(&xRect::Reset))
        .Method("Set", rt::Overload<float, float>(&xRect::Set))
        .Property("width", &xRect::width)
        .Property("height", &xRect::height)
        .Property("center", &xRect::center)
        .Property("min", &xRect::min)
        .Property("max", &xRect::max)
        .Method("isContain", rt::Overload<float, float>(&xRect::isContain))
        .Method("isContain", rt::Overload<engine::Vector2>(&xRect::isContain))
        .Method("Overlaps", &xRect::Overlaps)
        .Method("Scale", &xRect::Scale)
        .Method("Equals", &xRect::Equals)
        .Method("ToString", &xRect::ToString);
    // Near twin of the float entry, but with no constructor or Reset taking an engine::Rect, and
    // no Scale. The point form of isContain takes a Vector2Int here. A change to one list usually
    // has to be weighed for the other.
    rt::Class<xRectInt>(m, "BF.xRectInt")
        .Field("xMin", &xRectInt::xMin)
        .Field("xMax", &xRectInt::xMax)
        .Field("yMin", &xRectInt::yMin)
        .Field("yMax", &xRectInt::yMax)
        .Ctor<int32_t, int32_t, int32_t, int32_t>()
        .Method("Reset", rt::Overload<int32_t, int32_t, int32_t, int32_t>(&xRectInt::Reset))
        .Method("Set", rt::Overload<int32_t, int32_t>(&xRectInt::Set))
        .Property("width", &xRectInt::width)
        .Property("height", &xRectInt::height)
        .Property("center", &xRectInt::center)
        .Property("min", &xRectInt::min)
        .Property("max", &xRectInt::max)
        .Method("isContain", rt::Overload<int32_t, int32_t>(&xRectInt::isContain))
        .Method("isContain", rt::Overload<engine::Vector2Int>(&xRectInt::isContain))
        .Method("Overlaps", &xRectInt::Overlaps)
        .Method("Equals", &xRectInt::Equals)
        .Method("ToString", &xRectInt::ToString);
}
