#pragma once
// ILSerializable: on a field holding a hot-instance handle (zel::RefType),
// the full name of the hot type the handle holds. The tagged serializer
// stores such a field in that type's object form; a name the hot-type
// registry does not know leaves the field out of the stored fields.
#include <string>

#include "runtime/Type.h"

namespace zel {

class ILSerializable final : public rt::Attribute {
public:
    ILSerializable() = default;
    explicit ILSerializable(std::string typeName) : typeName(std::move(typeName)) {}
    std::string typeName;
};

}  // namespace zel
