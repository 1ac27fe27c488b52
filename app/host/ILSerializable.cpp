/*
 * Registers the ILSerializable attribute, its typeName field and its string constructor with the
 * runtime.
 */
#include "app/host/ILSerializable.h"

#include "runtime/Builder.h"

DURU_REGISTER_TYPES(RegisterILSerializable) {
    rt::Class<zel::ILSerializable>(m, "zel.ILSerializable")
        .Base<rt::Attribute>()
        .Field("typeName", &zel::ILSerializable::typeName)
        .Ctor<std::string>();
}
