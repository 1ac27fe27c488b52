/*
 * Describes five attribute classes to the runtime's reflection, listing for each the fields and
 * constructors that can be reached by name, and resolves the type that a ReplaceType stands for.
 */
#include "app/host/HotfixAttributes.h"

#include "app/host/ILHelp.h"
#include "runtime/Builder.h"

namespace zel {

// The lookup by name is repeated on each call and not stored in `type`, so the answer follows the
// registry as it stands at that moment.
const rt::Type* ReplaceType::Type() const {
    if (type) return type;
    return IL::Help::GetTypeByFullName(fullName);
}

}  // namespace zel

DURU_REGISTER_TYPES(RegisterHotfixAttributes) {
    using namespace zel;
    using TypeP = const rt::Type*;
    // These constructors follow the C++ ones, where the argument count sets create_type: ("A",
    // "b") gives 2 with typeName "A" and fieldName "b", while ("A") gives 1 and fills
    // fieldNameOrTypeName.
    rt::Class<ReplaceFunction>(m, "zel.ReplaceFunction")
        .Base<rt::Attribute>()
        .Usage(false, false)
        .Field("create_type", &ReplaceFunction::create_type)
        .Field("fieldNameOrTypeName", &ReplaceFunction::fieldNameOrTypeName)
        .Field("type", &ReplaceFunction::type)
        .Field("fieldName", &ReplaceFunction::fieldName)
        .Field("typeName", &ReplaceFunction::typeName)
        .Field("hot_hotfix_fieldName", &ReplaceFunction::hot_hotfix_fieldName)
        .Ctor<TypeP>()
        .Ctor<std::string>()
        .Ctor<TypeP, std::string>()
        .Ctor<std::string, std::string>()
        .Ctor<TypeP, std::string, std::string>()
        .Ctor<std::string, std::string, std::string>();
    rt::Class<ReplaceType>(m, "zel.ReplaceType")
        .Base<rt::Attribute>()
        .Usage(false, false)
        .Field("type", &ReplaceType::type)
        .Field("fullName", &ReplaceType::fullName)
        .Property("Type", &ReplaceType::Type)
        .Ctor<TypeP>()
        .Ctor<std::string>();
    rt::Class<HotfixAttribute>(m, "zel.HotfixAttribute").Base<rt::Attribute>().Usage(false, false);
    rt::Class<AutoInitAndRelease>(m, "zel.AutoInitAndRelease").Base<rt::Attribute>().Usage(false, false);
    rt::Class<Platform>(m, "zel.Platform")
        .Base<rt::Attribute>()
        .Usage(false, false)
        .Field("platform", &Platform::platform)
        .Ctor<std::string>();
}
