#pragma once
// The frame-animation table, reached from below the animation subsystem: the
// sprite side and the rich text ask for frame animations by name through
// these slots, which the owner of the table fills when it starts. Empty
// slots answer "none". Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace BF {

class Cartoon;  // one frame animation (animation subsystem)

class CartoonLoad {
public:
    using GetFn = std::function<std::shared_ptr<Cartoon>(const std::string& name)>;
    using GetAllFn = std::function<void(std::vector<std::shared_ptr<Cartoon>>& list)>;
    struct Slots {
        GetFn Get;
        GetAllFn GetAllCartoon;
    };

    // Replaces both slots; returns the slots set before.
    static Slots Install(Slots slots);

    // The frame animation of that name, or null.
    static std::shared_ptr<Cartoon> Get(const std::string& name);
    // Appends every frame animation, sorted.
    static void GetAllCartoon(std::vector<std::shared_ptr<Cartoon>>& list);

private:
    static Slots& slots();
};

}  // namespace BF
