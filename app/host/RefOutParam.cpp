/*
 * Registers the int and float forms under their full generic names, each with its field "value"
 * and a constructor taking the starting value.
 */
#include "app/host/RefOutParam.h"

#include "runtime/Builder.h"

DURU_REGISTER_TYPES(RegisterRefOutParam) {
    rt::Class<IL::RefOutParam<int32_t>>(m, "IL.RefOutParam`1[[System.Int32, mscorlib]]")
        .Field("value", &IL::RefOutParam<int32_t>::value)
        .Ctor<int32_t>();
    rt::Class<IL::RefOutParam<float>>(m, "IL.RefOutParam`1[[System.Single, mscorlib]]")
        .Field("value", &IL::RefOutParam<float>::value)
        .Ctor<float>();
}
