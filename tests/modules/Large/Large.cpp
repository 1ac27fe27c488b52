// A hot module of about 1 MiB (a constant table in its read-only data) with a
// few types, for measuring how long reading and registering a module takes.
#include <string>

#include "runtime/Builder.h"

namespace large {

// Initialised, so the whole table lies in the file.
extern "C" __attribute__((used, visibility("default"))) const unsigned char duru_large_table[1 << 20] = {1, 2, 3, 4};

class Main : public rt::Instance {
public:
    static int Byte(int i) { return duru_large_table[i & ((1 << 20) - 1)]; }
};
class Unit : public rt::Instance {
public:
    int hp = 0;
    float speed = 0;
    std::string name;
};
class Item : public rt::Instance {
public:
    int id = 0;
    int count = 0;
};

}  // namespace large

DURU_HOT_MODULE("Large") {
    using namespace large;
    rt::Class<Main>(m, "Large.Main").StaticMethod("Byte", &Main::Byte);
    rt::Class<Unit>(m, "Large.Unit").Field("hp", &Unit::hp).Field("speed", &Unit::speed).Field("name", &Unit::name);
    rt::Class<Item>(m, "Large.Item").Field("id", &Item::id).Field("count", &Item::count);
}
