// The unit classes of the Logic test module: fields, overloads and an
// attribute, a derived class, and an enum.
#include <string>

#include "Logic.h"

namespace TQ {

class NoteAttribute : public rt::Attribute {
public:
    explicit NoteAttribute(std::string t = {}) : text(std::move(t)) {}
    std::string text;
};

class Unit : public rt::Instance {
public:
    int hp = 10;
    std::string name = "unit";
    // The result is not clamped: from the default 10, Hit(3) leaves and returns 7, Hit(12) leaves
    // -2, and a negative damage raises hp.
    int Hit(int damage) {
        hp -= damage;
        return hp;
    }
    virtual std::string Kind() const { return "unit"; }
};

class Hero : public Unit {
public:
    int level = 1;
    std::string Kind() const override { return "hero"; }
};

enum class Side { Left = 0, Right = 1 };

void RegisterUnits(rt::ModuleBuilder& m) {
    // Kind is registered by its pointer in Unit, and a call through &Unit::Kind still dispatches
    // virtually, so on a Hero it gives "hero" although Hero registers only its own field.
    rt::Class<Unit>(m, "TQ.Unit")
        .Attr<NoteAttribute>("unit")
        .Field("hp", &Unit::hp)
        .Field("name", &Unit::name)
        .Method("Hit", &Unit::Hit)
        .Method("Kind", &Unit::Kind);
    rt::Class<Hero>(m, "TQ.Hero").Base<Unit>().Field("level", &Hero::level);
    rt::Enum<Side>(m, "TQ.Side").Value("Left", Side::Left).Value("Right", Side::Right);
    rt::Class<NoteAttribute>(m, "TQ.NoteAttribute").Base<rt::Attribute>().Field("text", &NoteAttribute::text);
}

}  // namespace TQ
