// The water-pipe catalogue, layout, piece set, editor and puzzle by name.
#include "engine/content/EngineTypes.h"
#include "grids/waterpipe/HexagonLayout.h"
#include "grids/waterpipe/WaterPipeAsset.h"
#include "grids/waterpipe/WaterPipeEditor.h"
#include "grids/waterpipe/WaterPipeRoot.h"
#include "runtime/Builder.h"
#include "runtime/Collections.h"
#include "runtime/Registry.h"

// Binds the C++ members to string names. A member whose signature is used as it stands goes in by
// pointer. Where a raw pointer, a C++ reference or a std::vector would cross the boundary, a
// captureless lambda adapts it, and the leading + turns that lambda into a plain function pointer.
// A renamed C++ member needs its line here changed, while the string is what callers by name
// depend on.
DURU_REGISTER_TYPES(RegisterWaterPipe) {
    using namespace BF;
    using A = WaterPipeAsset;
    using T = WaterPipeAsset::Type;
    // Names WaterPipeAsset as its enclosing class although that class is registered further down,
    // as do the next two nested types.
    rt::Class<T>(m, "BF.WaterPipeAsset+Type")
        .NestedIn<A>()
        .Serializable()
        .Field("sprite", &T::sprite)
        .Field("highlight", &T::highlight)
        .Field("enters", &T::enters)
        .Field("canRot", &T::canRot)
        .Field("offset", &T::offset)
        .Field("end_neighbours1", &T::end_neighbours1)
        .Field("end_neighbours2", &T::end_neighbours2)
        .Field("end_offset1", &T::end_offset1)
        .Field("end_offset2", &T::end_offset2)
        .Method("GetDirFlag", &T::GetDirFlag)
        .Method(
            "LinkDir",
            +[](T& t, int32_t dir) {
                const std::vector<uint8_t>& l = t.LinkDir(dir);
                // LinkDir hands out a reference to a vector, so its bytes are copied into a new
                // runtime array. A caller that writes to the array changes its own copy and not
                // the type's opening list.
                auto a = rt::ArrayOf<uint8_t>::New(l.size());
                for (size_t i = 0; i < l.size(); ++i) a.Set(i, l[i]);
                return a;
            })
        .Method(
            "isCanSetEnd",
            +[](T& t, rt::Ref<IHexmapInfo> map, int32_t x, int32_t y, int32_t dir) {
                // The C++ method takes the map by reference, so a null one has to be refused here,
                // before the dereference, with the runtime's own exception.
                if (!map) throw rt::NullReferenceException();
                return t.isCanSetEnd(*map, x, y, dir);
            })
        .Method("ToString", &T::ToString);
    using D = WaterPipeAsset::Data;
    // Unlike Type and HexagonLayout::Data, this one is registered without Serializable().
    rt::Class<D>(m, "BF.WaterPipeAsset+Data")
        .NestedIn<A>()
        .Field("type", &D::type)
        .Field("dir", &D::dir)
        .Field("index", &D::index)
        .Field("typeFlag", &D::typeFlag)
        .Method("ToString", &D::ToString);
    using I = WaterPipeAsset::DirTypeInfo;
    // Exposes the two lookups and no fields. An instance comes from the dirDatas property of the
    // asset and can be passed on to WaterPipeSet's Create.
    rt::Class<I>(m, "BF.WaterPipeAsset+DirTypeInfo")
        .NestedIn<A>()
        .Method("Find", &I::Find)
        .Method("Has", &I::Has);
    // dirDatas is bound as a property because it is reached through an accessor method, whereas
    // types and endStart are plain fields.
    engine::DataAssetClass<A>(m, "BF.WaterPipeAsset")
        .Base<engine::ScriptableObject>()
        .Field("types", &A::types)
        .Field("endStart", &A::endStart)
        .Property("dirDatas", &A::dirDatas);

    using S = WaterPipeSet;
    using LD = HexagonLayout::Data;
    rt::Class<LD>(m, "BF.HexagonLayout+Data")
        .NestedIn<HexagonLayout>()
        .Implements<IHexagonData>()
        .Serializable()
        .Field("offset", &LD::offset)
        .Field("xCount", &LD::xCount)
        .Field("yCount", &LD::yCount)
        .Field("bytes", &LD::bytes)
        .Method("isContain", &LD::isContain);
    engine::ComponentClass<HexagonLayout>(m, "BF.HexagonLayout")
        .Base<HexagonGridBase>()
        .Field("gridData", &HexagonLayout::gridData)
        .Field("asset", &HexagonLayout::asset)
        .Field("mainCamera", &HexagonLayout::mainCamera)
        .Method("Init", &HexagonLayout::Init)
        .Method(
            "Editor_set", +[](HexagonLayout& l) { return engine::Handle<S>(l.Editor_set()); });
    // Both Create overloads share one name and differ in their parameters: four with a mask and an
    // index, or five with a piece number, a direction and a world position.
    engine::ComponentClass<S>(m, "BF.WaterPipeSet")
        .Base<engine::Behaviour>()
        .Field("layout", &S::layout)
        .Field("asset", &S::asset)
        .Method(
            "Create",
            +[](S& s, int32_t x, int32_t y, uint8_t mask, rt::Ref<I> index) {
                // A null index gives a null handle instead of being dereferenced, because the C++
                // overload takes it by reference.
                return engine::Handle<HexagonObject>(index ? s.Create(x, y, mask, *index) : nullptr);
            })
        .Method(
            "Create",
            +[](S& s, int32_t index, int32_t x, int32_t y, uint8_t dir, engine::Vector3 at) {
                return engine::Handle<HexagonObject>(s.Create(index, x, y, dir, at));
            })
        .Method(
            "DestroyHexagon",
            +[](S& s, engine::Handle<HexagonObject> piece) { s.DestroyHexagon(piece.get()); })
        .Method("ReleaseHexagon", &S::ReleaseHexagon);
    using R = WaterPipeRoot;
    // The member is called template_ because template is a C++ keyword; the registered name drops
    // the underscore.
    engine::ComponentClass<R>(m, "BF.WaterPipeRoot")
        .Base<engine::Behaviour>()
        .Field("layout", &R::layout)
        .Field("template", &R::template_)
        .Field("startPosition", &R::startPosition)
        .Field("startDir", &R::startDir)
        .Field("notSets", &R::notSets)
        .Field("targetCount", &R::targetCount)
        .Field("linkerCount", &R::linkerCount)
        .Field("firstHeight", &R::firstHeight)
        .Method("GenRandom", &R::GenRandom)
        .Method("CheckEnd", &R::CheckEnd)
        .Method("TrueNow", &R::TrueNow)
        .Method(
            "Create",
            +[](R& r, int32_t index, engine::Vector2Int cell) {
                return engine::Handle<HexagonObject>(r.Create(index, cell));
            })
        .Method("CheckLinkState", &R::CheckLinkState);
    using WE = WaterPipeEditor;
    // Covers the settings and the steps of a rebuild. The search state (infos, findPaths, start,
    // ends) and the ForEach overloads with std::function callbacks stay reachable from C++ alone.
    engine::ComponentClass<WE>(m, "BF.WaterPipeEditor")
        .Base<engine::Behaviour>()
        .Field("hexmap", &WE::hexmap)
        .Field("hexmapData", &WE::hexmapData)
        .Field("layout", &WE::layout)
        .Field("asset", &WE::asset)
        .Field("isDirty", &WE::isDirty)
        .Method("ClearAll", &WE::ClearAll)
        .Method("ClearData", &WE::ClearData)
        .Method("UpdateData", &WE::UpdateData)
        .Method("IsNeedUpdate", &WE::IsNeedUpdate)
        .Method("CalculateInfos", &WE::CalculateInfos)
        .Method("PathFind", &WE::PathFind)
        .Method("ReleaseHexagon", &WE::ReleaseHexagon)
        .StaticMethod("LinkerToCnt", &WE::LinkerToCnt);
    using WV = WaterPipeSetValue;
    // Has no hexmapData entry, unlike the editor above: there it is a stored field, here a C++
    // method that is not bound.
    engine::ComponentClass<WV>(m, "BF.WaterPipeSetValue")
        .Base<engine::Behaviour>()
        .Field("layout", &WV::layout)
        .Field("asset", &WV::asset)
        .Field("isDirty", &WV::isDirty)
        .Method("ClearAll", &WV::ClearAll)
        .Method("ClearData", &WV::ClearData)
        .Method("UpdateData", &WV::UpdateData)
        .Method("IsNeedUpdate", &WV::IsNeedUpdate)
        .Method("ReleaseHexagon", &WV::ReleaseHexagon);
}
