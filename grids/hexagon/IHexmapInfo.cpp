/*
 * Registers the hexagon layout interface, its two layouts and the neighbour helper with the
 * runtime, so that their members can be reached by name. Plain getters bind directly, while tables
 * and mesh builders pass through adapters. Flat copies a table into a runtime array. AddMeshByName
 * and LinesByName check the caller's lists, let the layout build into C++ vectors, then append the
 * results. RegisterLayout adds the constructor, presets and static tables that the interface
 * itself does not carry.
 */
#include "grids/hexagon/IHexmapInfo.h"

#include "grids/hexagon/HexmapHelper.h"
#include "grids/hexagon/HexmapInfo.h"
#include "grids/hexagon/HexmapInfo2.h"
#include "runtime/Builder.h"
#include "runtime/Collections.h"
#include "runtime/Delegate.h"

namespace {

// A neighbour table for hot code: a copy of its rows as dx, dy pairs.
rt::ArrayOf<int8_t> Flat(const BF::HexNeighbours& rows) {
    // Row r lands at 2r and 2r + 1, so direction 2 is read from elements 4 and 5. Each call fills
    // a new array, so changing one leaves the layout's own table alone.
    auto out = rt::ArrayOf<int8_t>::New(rows.size() * 2);
    for (size_t i = 0; i < rows.size(); ++i) {
        out.Set(i * 2, rows[i][0]);
        out.Set(i * 2 + 1, rows[i][1]);
    }
    return out;
}

// Keeps all 16 entries in key order, so the result is indexed by Key(dx, dy). Slots that belong to
// no neighbour hold 0, the same value as direction 0.
rt::ArrayOf<uint8_t> Flat(const BF::hexdetail::OffsetDirTable& table) {
    auto out = rt::ArrayOf<uint8_t>::New(table.size());
    for (size_t i = 0; i < table.size(); ++i) out.Set(i, table[i]);
    return out;
}

// Mesh builders by name append to runtime lists: the vertices and indices
// are built in C++ lists first, then added.
template <class T>
void Append(rt::ListOf<T> to, const std::vector<T>& from) {
    for (const T& v : from) to.Add(v);
}

// Runs before anything is built, so a missing list raises the exception while the other lists are
// still unchanged.
void CheckLists(bool points, bool indexs) {
    if (!points || !indexs) throw rt::NullReferenceException();
}

void AddMeshByName(BF::IHexmapInfo& info, engine::Vector2 start, engine::Color32 color,
                   rt::ListOf<engine::Vector3> points, rt::ListOf<engine::Vector2> uvs,
                   rt::ListOf<int32_t> indexs, rt::ListOf<engine::Color32> color32s) {
    // Points, uvs and indexs are required; color32s may be null, in which case the layout gets a
    // null pointer and produces no colours.
    CheckLists(bool(points) && bool(uvs), bool(indexs));
    std::vector<engine::Vector3> p;
    std::vector<engine::Vector2> u;
    std::vector<int32_t> i;
    std::vector<engine::Color32> c;
    // Indices count from the vertices the list already holds.
    p.resize(points.Count());
    info.AddMesh(start, color, p, u, i, color32s ? &c : nullptr);
    // Drops the placeholders and leaves only the new corners. With 12 vertices already in the
    // list, the corners sit at 12 to 17 and the indices refer to those numbers. This must come
    // before the Append to points, which changes Count.
    p.erase(p.begin(), p.begin() + std::ptrdiff_t(points.Count()));
    Append(points, p);
    Append(uvs, u);
    Append(indexs, i);
    if (color32s) Append(color32s, c);
}

// Shared by the three line builders. The vector p starts with as many placeholder vertices as the
// caller's list holds, so the indices that build writes already fit the final list. If build
// throws, the caller's lists have not been touched. If it adds nothing, as AddRectEdge does for a
// count of 0, nothing is appended.
template <class Build>
void LinesByName(rt::ListOf<engine::Vector3>& points, rt::ListOf<int32_t>& indexs, Build&& build) {
    CheckLists(bool(points), bool(indexs));
    std::vector<engine::Vector3> p(points.Count());
    std::vector<int32_t> i;
    build(p, i);
    p.erase(p.begin(), p.begin() + std::ptrdiff_t(points.Count()));
    Append(points, p);
    Append(indexs, i);
}

// What both layouts register beside the interface.
template <class L>
void RegisterLayout(rt::ModuleBuilder& m, const char* name) {
    // L must supply every static named here. The same name can carry different data per layout:
    // Rect6_1 serves even rows in HexmapInfo but even columns in HexmapInfo2. isPointIn is bound
    // here because the interface does not declare it.
    rt::Class<L>(m, name)
        .template Implements<BF::IHexmapInfo>()
        .template Ctor<float, float>()
        .StaticMethod(
            "Get", +[](int32_t type) { return L::Get(type); })
        .StaticProperty(
            "Rect6_1", +[] { return Flat(L::Rect6_1); })
        .StaticProperty(
            "Rect6_2", +[] { return Flat(L::Rect6_2); })
        .StaticProperty(
            "OffsetDir_1", +[] { return Flat(L::OffsetDir_1); })
        .StaticProperty(
            "OffsetDir_2", +[] { return Flat(L::OffsetDir_2); })
        .StaticProperty(
            "a_uv", +[] { return L::a_uv; })
        .StaticProperty(
            "b_uv", +[] { return L::b_uv; })
        .StaticProperty(
            "c_uv", +[] { return L::c_uv; })
        .StaticProperty(
            "d_uv", +[] { return L::d_uv; })
        .StaticProperty(
            "e_uv", +[] { return L::e_uv; })
        .StaticProperty(
            "f_uv", +[] { return L::f_uv; })
        .StaticMethod(
            "Key", +[](int32_t dx, int32_t dy) { return L::Key(dx, dy); })
        .Method("isPointIn", &L::isPointIn);
}

}  // namespace

DURU_REGISTER_TYPES(RegisterHexmapInfo) {
    using BF::IHexmapInfo;
    rt::Class<IHexmapInfo>(m, "BF.IHexmapInfo")
        .Interface()
        .Property("x", &IHexmapInfo::x)
        .Property("y", &IHexmapInfo::y)
        .Method("getSize", &IHexmapInfo::getSize)
        .Method("GetStart", &IHexmapInfo::GetStart)
        .Method("PositionToIndex", &IHexmapInfo::PositionToIndex)
        .Method("Scale", &IHexmapInfo::Scale)
        .Property("a", &IHexmapInfo::a)
        .Property("b", &IHexmapInfo::b)
        .Property("c", &IHexmapInfo::c)
        .Property("d", &IHexmapInfo::d)
        .Property("e", &IHexmapInfo::e)
        .Property("f", &IHexmapInfo::f)
        .Method(
            "GetNeighbours",
            +[](IHexmapInfo& info, int32_t x, int32_t y) { return Flat(info.GetNeighbours(x, y)); })
        .Method("Dir", &IHexmapInfo::Dir)
        .Method("AddMesh", &AddMeshByName)
        .Method(
            "AddPoint",
            +[](IHexmapInfo& info, engine::Vector2 start, int32_t xCount, int32_t yCount,
                rt::ListOf<engine::Vector3> points, rt::ListOf<int32_t> indexs) {
                // Capturing by reference is fine because LinesByName runs the lambda before it
                // returns, while start and the counts still exist.
                LinesByName(points, indexs,
                            [&](auto& p, auto& i) { info.AddPoint(start, xCount, yCount, p, i); });
            })
        .Method(
            "AddEdge",
            +[](IHexmapInfo& info, engine::Vector2 start, rt::ListOf<engine::Vector3> points,
                rt::ListOf<int32_t> indexs) {
                LinesByName(points, indexs, [&](auto& p, auto& i) { info.AddEdge(start, p, i); });
            })
        .Method(
            "AddRectEdge", +[](IHexmapInfo& info, engine::Vector2 start, int32_t xCount, int32_t yCount,
                               rt::ListOf<engine::Vector3> points, rt::ListOf<int32_t> indexs) {
                LinesByName(points, indexs,
                            [&](auto& p, auto& i) { info.AddRectEdge(start, xCount, yCount, p, i); });
            });
    RegisterLayout<BF::HexmapInfo>(m, "BF.HexmapInfo");
    RegisterLayout<BF::HexmapInfo2>(m, "BF.HexmapInfo2");
    rt::Class<BF::HexmapHelper>(m, "BF.HexmapHelper")
        .Static()
        .StaticMethod(
            "ForEachNeighbour",
            +[](rt::Ref<IHexmapInfo> info, int32_t x, int32_t y, rt::Ref<rt::Delegate> func) {
                // Both references are checked first because info is dereferenced below and func is
                // called from inside the lambda.
                if (!info || !func) throw rt::NullReferenceException();
                // The delegate receives i, nx and ny in that order, so it has to accept three
                // arguments; whatever it returns is ignored.
                BF::HexmapHelper::ForEachNeighbour(
                    *info, x, y, [&](uint8_t i, int32_t nx, int32_t ny) { func->Call(i, nx, ny); });
            })
        .StaticMethod(
            "Dir", +[](rt::Ref<IHexmapInfo> info, engine::Vector2Int a, engine::Vector2Int b) {
                if (!info) throw rt::NullReferenceException();
                return BF::HexmapHelper::Dir(*info, a, b);
            });
}
