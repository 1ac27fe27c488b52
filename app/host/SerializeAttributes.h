#pragma once
// Marker attributes that hot-update code puts on its types and fields for
// the tagged serializer. Registered as "zel.EnumString", "zel.SmartAttribute",
// "zel.KethraAgent", "zel.HotBaseType", "zel.EnumExpel" and "zel.EnumValue".
#include <cstdint>
#include <string>

#include "runtime/Type.h"

namespace zel {

// On an enum: stored by name (kind flag 16).
class EnumString final : public rt::Attribute {};
// On a class: fields of this type store the run-time type's name (flag 200),
// so they may hold derived classes.
class SmartAttribute final : public rt::Attribute {};
// On a class: an agent standing for one engine object, kept in its field
// "orrin" (flag 21).
class KethraAgent final : public rt::Attribute {};
// Names a hot type; nothing in the framework reads it.
class HotBaseType final : public rt::Attribute {
public:
    HotBaseType() = default;
    explicit HotBaseType(std::string typeName) : typeName(std::move(typeName)) {}
    std::string typeName;
};
// Nothing in the framework reads it.
class EnumExpel final : public rt::Attribute {};
// A display name and priority of an enum value; nothing in the framework reads it.
class EnumValue final : public rt::Attribute {
public:
    EnumValue() = default;
    explicit EnumValue(std::string name) : Name(std::move(name)) {}
    EnumValue(std::string name, int32_t priority) : Name(std::move(name)), Priority(priority) {}
    std::string Name;
    int32_t Priority = 0;
};

}  // namespace zel
