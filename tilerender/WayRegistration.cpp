/*
 * Registers the two way renderer interfaces with the runtime and converts between its types and
 * the C++ ones. Delegates become std::function objects, integer lists become key vectors or sets,
 * and handles become raw pointers and back. The templates add the methods that both interfaces
 * share, and each register function calls them at its own point in the sequence. The lambdas
 * forward to virtual methods, so one registration serves each class that implements the interface.
 */
#include "tilerender/WayRegistration.h"

#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Material.h"
#include "grids/diamond/DiamondGrids.h"
#include "runtime/TypeErrors.h"
#include "tilerender/WayResources.h"

namespace BF {

// A null delegate gives an empty function, which a receiver can test for. Otherwise the captured
// reference keeps the delegate alive as long as any copy of the function exists.
std::function<void()> DelegateAction(const rt::Ref<rt::Delegate>& d) {
    if (!d) return {};
    return [d] { d->Call(); };
}

// Order and repeats are kept, because Adds itself has to see a repeated key to raise on it. A null
// list raises here, before the renderer is called.
CellKeys ToKeys(const rt::ListOf<int32_t>& list) {
    if (!list) throw rt::NullReferenceException();
    CellKeys keys;
    keys.reserve(list.Count());
    for (size_t i = 0; i < list.Count(); ++i) keys.push_back(list[i]);
    return keys;
}

// Used for Refresh, where only membership counts: {7, 7, 9} becomes the two keys 7 and 9. A null
// list raises instead of counting as empty, which would remove every tile.
CellKeySet ToKeySet(const rt::ListOf<int32_t>& list) {
    if (!list) throw rt::NullReferenceException();
    CellKeySet keys;
    for (size_t i = 0; i < list.Count(); ++i) keys.insert(list[i]);
    return keys;
}

namespace {

using Grid = engine::Handle<DiamondGridBase>;
using Keys = const rt::ListOf<int32_t>&;
using Fn = const rt::Ref<rt::Delegate>&;

// The members both interfaces share, in the order each registers them.
template <class I>
void Transform(rt::Class<I>& c) {
    c.Method(
        "get_transform", +[](I& r) { return engine::Handle<engine::Transform>(r.get_transform()); });
}
template <class I>
void GameObject(rt::Class<I>& c) {
    c.Method(
        "get_gameObject", +[](I& r) { return engine::Handle<engine::SceneObject>(r.get_gameObject()); });
}
template <class I>
void Edits(rt::Class<I>& c) {
    // Remove, SetEmpty and Recover are each registered twice under one name, told apart by two or
    // four integers. In each lambda the argument count selects the matching C++ overload. List
    // arguments are converted before the call, so a null list changes nothing.
    c.Method(
         "Add", +[](I& r, int32_t x, int32_t y) { r.Add(x, y); })
        .Method(
            "Adds", +[](I& r, Keys l) { r.Adds(ToKeys(l)); })
        .Method(
            "Remove", +[](I& r, int32_t x, int32_t y) { r.Remove(x, y); })
        .Method(
            "Removes", +[](I& r, Keys l) { r.Removes(ToKeys(l)); })
        .Method(
            "Remove", +[](I& r, int32_t x, int32_t y, int32_t w, int32_t h) { r.Remove(x, y, w, h); })
        .Method(
            "Move", +[](I& r, int32_t sx, int32_t sy, int32_t dx, int32_t dy) { r.Move(sx, sy, dx, dy); })
        .Method(
            "SetEmpty", +[](I& r, int32_t x, int32_t y) { r.SetEmpty(x, y); })
        .Method(
            "SetEmpty", +[](I& r, int32_t x, int32_t y, int32_t w, int32_t h) { r.SetEmpty(x, y, w, h); })
        .Method(
            "Recover", +[](I& r, int32_t x, int32_t y) { r.Recover(x, y); })
        .Method(
            "Recover", +[](I& r, int32_t x, int32_t y, int32_t w, int32_t h) { r.Recover(x, y, w, h); })
        .Method(
            "MoveRect", +[](I& r, bool rot, int32_t x, int32_t y, int32_t w, int32_t h, int32_t nx,
                            int32_t ny) { r.MoveRect(rot, x, y, w, h, nx, ny); })
        .Method(
            "Refresh", +[](I& r, Keys l) { r.Refresh(ToKeySet(l)); });
}

}  // namespace

void RegisterIWayRenderer(rt::ModuleBuilder& m) {
    using I = IWayRenderer;
    // Unlike the random interface, this one offers no set_asset, block sizes or CheckPosition.
    rt::Class<I> c(m, "BF.IWayRenderer");
    c.Interface()
        .Method(
            "get_asset", +[](I& r) { return engine::Handle<WayResources>(r.get_asset()); })
        .Method(
            "set_parent", +[](I& r, Grid g) { r.set_parent(g.get()); })
        .Method(
            "BeginAnim", +[](I& r, Fn onEnd) { r.BeginAnim(DelegateAction(onEnd)); });
    Transform(c);
    GameObject(c);
    Edits(c);
    c.Method(
         "Has", +[](I& r, int32_t x, int32_t y) { return r.Has(x, y); })
        .Method(
            "get_material", +[](I& r) { return engine::Handle<engine::Material>(r.get_material()); })
        .Method(
            "Clear", +[](I& r) { r.Clear(); });
}

void RegisterIWRandomRenderer(rt::ModuleBuilder& m) {
    using I = IWRandomRenderer;
    // The asset is a WayRandomAsset here and can be replaced through set_asset, which passes on
    // the raw pointer of the handle.
    rt::Class<I> c(m, "BF.IWRandomRenderer");
    c.Interface();
    GameObject(c);
    Transform(c);
    c.Method(
         "get_asset", +[](I& r) { return engine::Handle<WayRandomAsset>(r.get_asset()); })
        .Method(
            "set_asset", +[](I& r, engine::Handle<WayRandomAsset> a) { r.set_asset(a.get()); })
        .Method(
            "BeginAnim", +[](I& r, Fn onEnd) { r.BeginAnim(DelegateAction(onEnd)); })
        .Method(
            "set_parent", +[](I& r, Grid g) { r.set_parent(g.get()); })
        .Method(
            "Clear", +[](I& r) { r.Clear(); });
    Edits(c);
    // The result with the covering origin: {result ? 1 : 0, rx, ry}.
    c.Method(
         "CheckPosition",
         +[](I& r, int32_t x, int32_t y) {
             // Out parameters are returned as an array. In WayBlocks::CheckPosition, with 2 × 2
             // blocks and one origin at (4, 6), cell (4, 6) gives {0, 4, 6}, cell (5, 7) gives {1,
             // 4, 6} and an uncovered cell gives {1, -1, -1}. A leading 1 therefore does not prove
             // that a block covers the cell; callers must look at the origin too.
             int32_t rx = 0, ry = 0;
             const bool result = r.CheckPosition(x, y, rx, ry);
             auto out = rt::ArrayOf<int32_t>::New(3);
             out.Set(0, result ? 1 : 0);
             out.Set(1, rx);
             out.Set(2, ry);
             return out;
         })
        .Method(
            "Has", +[](I& r, int32_t x, int32_t y) { return r.Has(x, y); })
        .Method(
            "get_material", +[](I& r) { return engine::Handle<engine::Material>(r.get_material()); })
        .Method(
            "get_sizeX", +[](I& r) { return r.get_sizeX(); })
        .Method(
            "get_sizeY", +[](I& r) { return r.get_sizeY(); });
}

}  // namespace BF
