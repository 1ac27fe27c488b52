// A small hot module: static set-up, a main type with static Init, a class with fields,
// overloads and an attribute, a derived class, and an enum.
#include <string>

#include "runtime/Builder.h"

namespace TQ {

class NoteAttribute : public rt::Attribute {
public:
    explicit NoteAttribute(std::string t = {}) : text(std::move(t)) {}
    std::string text;
};

// Set up by the module's static initialisation, which must run exactly once per load.
namespace {
int setUps = 0;
const std::string greeting = std::string("hel") + (++setUps, "lo");
}  // namespace

class START : public rt::Instance {
public:
    static inline int inits = 0;
    static void Init() { ++inits; }
    static int InitCount() { return inits; }
    static std::string Greeting() { return greeting + std::to_string(setUps); }
};

class Unit : public rt::Instance {
public:
    int hp = 10;
    std::string name = "unit";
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

}  // namespace TQ

DURU_HOT_MODULE("Logic") {
    using namespace TQ;
    rt::Class<START>(m, "TQ.START").StaticMethod("Init", &START::Init).StaticMethod("InitCount", &START::InitCount)
        .StaticMethod("Greeting", &START::Greeting);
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
