/*
 * Keeps both lookup callbacks in one function-local static, built on first use and so independent
 * of static initialisation order; Install swaps the pair as a whole.
 */
#include "core/util/CartoonLoad.h"

namespace BF {

CartoonLoad::Slots& CartoonLoad::slots() {
    static Slots s;
    return s;
}

CartoonLoad::Slots CartoonLoad::Install(Slots next) {
    Slots old = std::move(slots());
    slots() = std::move(next);
    return old;
}

std::shared_ptr<Cartoon> CartoonLoad::Get(const std::string& name) {
    const GetFn& fn = slots().Get;
    return fn ? fn(name) : nullptr;
}

void CartoonLoad::GetAllCartoon(std::vector<std::shared_ptr<Cartoon>>& list) {
    if (const GetAllFn& fn = slots().GetAllCartoon) fn(list);
}

}  // namespace BF
