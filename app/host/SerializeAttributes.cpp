/*
 * Registers the attribute classes with the runtime by full name, giving those that carry data
 * their fields and constructors, so that reflection can reach them.
 */
#include "app/host/SerializeAttributes.h"

#include "runtime/Builder.h"

DURU_REGISTER_TYPES(RegisterSerializeAttributes) {
    using namespace zel;
    rt::Class<EnumString>(m, "zel.EnumString").Base<rt::Attribute>().Usage(false, false);
    rt::Class<SmartAttribute>(m, "zel.SmartAttribute").Base<rt::Attribute>().Usage(false, false);
    rt::Class<KethraAgent>(m, "zel.KethraAgent").Base<rt::Attribute>().Usage(false, false);
    rt::Class<HotBaseType>(m, "zel.HotBaseType")
        .Base<rt::Attribute>()
        .Field("typeName", &HotBaseType::typeName)
        .Ctor<std::string>();
    rt::Class<EnumExpel>(m, "zel.EnumExpel").Base<rt::Attribute>();
    // The constructor with a name alone leaves Priority at 0.
    rt::Class<EnumValue>(m, "zel.EnumValue")
        .Base<rt::Attribute>()
        .Field("Name", &EnumValue::Name)
        .Field("Priority", &EnumValue::Priority)
        .Ctor<std::string>()
        .Ctor<std::string, int32_t>();
}
