#pragma once
// Marker attributes that hot-update code and its tools put on types and
// methods. Registered as "zel.ReplaceFunction", "zel.ReplaceType",
// "zel.HotfixAttribute", "zel.AutoInitAndRelease" and "zel.Platform". They
// count on the type that carries them only (not inherited). Nothing in the
// framework reads them; ReplaceType::Type() is their only behaviour.
#include <cstdint>
#include <string>

#include "runtime/Type.h"

namespace zel {

class ReplaceFunction final : public rt::Attribute {
public:
    ReplaceFunction() = default;
    explicit ReplaceFunction(const rt::Type* type) : create_type(1), type(type) {}
    explicit ReplaceFunction(std::string fieldNameOrTypeName)
        : create_type(1), fieldNameOrTypeName(std::move(fieldNameOrTypeName)) {}
    ReplaceFunction(const rt::Type* type, std::string fieldName)
        : create_type(2), type(type), fieldName(std::move(fieldName)) {}
    ReplaceFunction(std::string typeName, std::string fieldName)
        : create_type(2), fieldName(std::move(fieldName)), typeName(std::move(typeName)) {}
    ReplaceFunction(const rt::Type* type, std::string fieldName, std::string hot_hotfix_fieldName)
        : create_type(3), type(type), fieldName(std::move(fieldName)),
          hot_hotfix_fieldName(std::move(hot_hotfix_fieldName)) {}
    ReplaceFunction(std::string typeName, std::string fieldName, std::string hot_hotfix_fieldName)
        : create_type(3), fieldName(std::move(fieldName)), typeName(std::move(typeName)),
          hot_hotfix_fieldName(std::move(hot_hotfix_fieldName)) {}

    int32_t create_type = 0;
    std::string fieldNameOrTypeName;
    const rt::Type* type = nullptr;
    std::string fieldName;
    std::string typeName;
    std::string hot_hotfix_fieldName;
};

class ReplaceType final : public rt::Attribute {
public:
    ReplaceType() = default;
    explicit ReplaceType(const rt::Type* type) : type(type) {}
    explicit ReplaceType(std::string fullName) : fullName(std::move(fullName)) {}

    // `type` when set, else the hot-type registry's type of `fullName`
    // (a miss logs "type:{0} not find!" and gives null).
    const rt::Type* Type() const;

    const rt::Type* type = nullptr;
    std::string fullName;
};

class HotfixAttribute final : public rt::Attribute {};
class AutoInitAndRelease final : public rt::Attribute {};

class Platform final : public rt::Attribute {
public:
    Platform() = default;
    explicit Platform(std::string platform) : platform(std::move(platform)) {}
    std::string platform;
};

}  // namespace zel
