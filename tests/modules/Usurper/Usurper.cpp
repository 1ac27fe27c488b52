// A module that takes what belongs to others: a name of the runtime's core
// module and the C++ type of a runtime type, beside a type of its own with a
// closed list over it. The loader must refuse it and leave the registry as it was.
#include "runtime/Builder.h"
#include "runtime/DateTime.h"

namespace usurper {

class Unit : public rt::Instance {
public:
    int hp = 1;
    rt::ListOf<int> marks;
};
class FakeInt : public rt::Instance {};

}  // namespace usurper

DURU_HOT_MODULE("Usurper") {
    using namespace usurper;
    rt::Class<Unit>(m, "Usurp.Unit").Field("hp", &Unit::hp).Field("marks", &Unit::marks);
    rt::Class<FakeInt>(m, "System.Int32");
    rt::Class<rt::DateTime>(m, "Usurp.Time");
}
