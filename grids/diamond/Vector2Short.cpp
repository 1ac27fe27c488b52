/*
 * Compares and prints the 16-bit cell pair as a runtime object and registers it, so that it can be
 * built, changed and read by name.
 */
#include "grids/diamond/Vector2Short.h"

#include "runtime/Builder.h"
#include "runtime/Format.h"

namespace BF {

bool Vector2Short::Equals(const rt::Object& other) const {
    // Is goes first, so As is asked only of an object that holds a Vector2Short.
    return other.Is<Vector2Short>() && other.As<Vector2Short>() == *this;
}

std::string Vector2Short::ToString() const {
    return rt::Format("({0}, {1})", x, y);
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterGridsVector2Short) {
    using BF::Vector2Short;
    // Assigning intKey replaces both halves at once: 131073 (0x00020001) gives x 1 and y 2.
    rt::Class<Vector2Short>(m, "BF.Vector2Short")
        .Field("x", &Vector2Short::x)
        .Field("y", &Vector2Short::y)
        .Ctor<int16_t, int16_t>()
        .Ctor<int32_t>()
        .Method("Set", &Vector2Short::Set)
        .Property("intKey", &Vector2Short::intKey, &Vector2Short::SetIntKey)
        .Property("magnitude", &Vector2Short::magnitude)
        .StaticMethod("Distance", &Vector2Short::Distance)
        .Method("Equals", rt::Overload<const rt::Object&>(&Vector2Short::Equals))
        .Method("GetHashCode", &Vector2Short::GetHashCode)
        .Method("ToString", &Vector2Short::ToString);
}
