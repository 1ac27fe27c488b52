// A hot module over two sources: Greeter.cpp registers, Words.cpp words.
#include <string>

#include "Words.h"
#include "runtime/Builder.h"

namespace Outside {
class Greeter : public rt::Instance {
public:
    static std::string Greet() { return Word(0) + " " + Word(1); }
};
}  // namespace Outside

DURU_HOT_MODULE("Greeter") {
    rt::Class<Outside::Greeter>(m, "Outside.Greeter").StaticMethod("Greet", &Outside::Greeter::Greet);
}
