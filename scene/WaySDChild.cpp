/*
 * Forwards each stamp hook to its callback, so a layer whose callback is unset gets no stamp, and
 * sends the three restore hooks to one throwing helper that differs only in the layer it names.
 */
#include "scene/WaySDChild.h"

#include "runtime/Builder.h"
#include "runtime/Stream.h"

namespace BF {

namespace {

[[noreturn]] void CannotRestore(const char* layer) {
    throw rt::NotSupportedException(std::string("WaySDChild cannot take its ") + layer + " stamp back");
}

}  // namespace

// The test is needed because calling an empty std::function throws std::bad_function_call; the two
// hooks below guard the same way.
void WaySDChild::OnSetPlace(IDiamondGrid& place) {
    if (onSetPlace) onSetPlace(place);
}
void WaySDChild::OnSetFind(IDiamondGrid& find) {
    if (onSetFind) onSetFind(find);
}
void WaySDChild::OnSetFind2(IDiamondGrid& find2) {
    if (onSetFind2) onSetFind2(find2);
}
void WaySDChild::OnRestorePlace(IDiamondGrid&) {
    CannotRestore("place");
}
void WaySDChild::OnRestoreFind(IDiamondGrid&) {
    CannotRestore("find");
}
void WaySDChild::OnRestoreFind2(IDiamondGrid&) {
    CannotRestore("find2");
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterWaySDChild) {
    using BF::WaySDChild;
    rt::Class<WaySDChild>(m, "BF.WaySDChild")
        .Base<BF::SDChildBase>()
        .StaticMethod(
            "New", +[](int64_t oid) { return rt::New<WaySDChild>(oid); });
}
