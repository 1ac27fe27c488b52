// A hot module for the hot-type registry: a type that shares its full name
// with a framework type, a type the compiler generated, and a plain type.
#include <string>

#include "runtime/Builder.h"

namespace hostshadow {

class Shadowed : public rt::Instance {
public:
    static std::string Who() { return "hot"; }
};
class Generated : public rt::Instance {};
class Plain : public rt::Instance {
public:
    int value = 7;
};

}  // namespace hostshadow

DURU_HOT_MODULE("HostShadow") {
    using namespace hostshadow;
    rt::Class<Shadowed>(m, "HostProbe.Shadowed").StaticMethod("Who", &Shadowed::Who);
    rt::Class<Generated>(m, "<PrivateImplementationDetails>");
    rt::Class<Plain>(m, "HostProbe.Plain").Field("value", &Plain::value);
}
