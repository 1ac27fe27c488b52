// The 2D terrain types by name, for templates, scenes and hot code.
#include "engine/content/EngineTypes.h"
#include "grids/terrain/ExploreMapEditorData.h"
#include "grids/terrain/LockBlockRoot.h"
#include "grids/terrain/Terrain2D.h"
#include "grids/terrain/TerrainDataExport.h"
#include "grids/terrain/TerrainLoader.h"
#include "grids/terrain/TileTerrainInfo.h"
#include "runtime/Builder.h"
#include "runtime/Delegate.h"
#include "runtime/Registry.h"
#include "runtime/TypeErrors.h"

namespace {

// A delegate from hot code as a completion callback (none for null).
std::function<void()> OnEnd(const rt::Ref<rt::Delegate>& f) {
    // An empty std::function lets the receiver see with a plain test that there is nothing to
    // call; a lambda around a null delegate would look callable.
    if (!f) return nullptr;
    // The lambda holds its own copy of the Ref, because f is only a reference to the caller's
    // argument and a load can end long after this call.
    return [f] { f->Call(); };
}

}  // namespace

DURU_REGISTER_TYPES(RegisterTerrain2D) {
    using namespace BF;
    // The strings are the names that data and hot code use, so renaming a C++ member must leave
    // its string as it is.
    rt::Class<Terrain2DData>(m, "BF.Terrain2DData")
        .Serializable()
        .Field("sceneName", &Terrain2DData::sceneName)
        .Field("sceneWidth", &Terrain2DData::sceneWidth)
        .Field("sceneHeight", &Terrain2DData::sceneHeight);

    using R = Terrain2DRenderer;
    // The '+' joins a nested type to its outer one. onend is not registered, so hot code can reach
    // the counter but not the callback.
    rt::Class<R::AllData>(m, "BF.Terrain2DRenderer+AllData")
        .Field("loadingCount", &R::AllData::loadingCount)
        .Method("OnEnd", &R::AllData::OnEnd);
    // ShowAll is registered twice under one name: Overload<> picks the form without parameters,
    // and the lambda takes a delegate and converts it with OnEnd. The list noinit_qrs is not
    // exposed.
    engine::ComponentClass<R>(m, "BF.Terrain2DRenderer")
        .Base<engine::Behaviour>()
        .Field("width", &R::width)
        .Field("height", &R::height)
        .Field("sceneName", &R::sceneName)
        .Field("size", &R::size)
        .Field("scale", &R::scale)
        .Field("currentIndex", &R::currentIndex)
        .Field("loadingCount", &R::loadingCount)
        .Method("SetSceneName", &R::SetSceneName)
        .Method("ShowPosition", &R::ShowPosition)
        .Method("ShowAll", rt::Overload<>(&R::ShowAll))
        .Method(
            "ShowAll", +[](R& r, const rt::Ref<rt::Delegate>& onend) { r.ShowAll(OnEnd(onend)); })
        .Method("OnLoadEnd", &R::OnLoadEnd)
        .Property("isLoaded", &R::isLoaded);

    using T = Terrain2D;
    // ShowAll has only the delegate form here; a null delegate arrives as an empty callback.
    engine::ComponentClass<T>(m, "BF.Terrain2D")
        .Base<engine::Behaviour>()
        .Field("data", &T::data)
        .Field("startPosition", &T::startPosition)
        .Field("root_", &T::root_)
        .Field("terrainRenderer", &T::terrainRenderer)
        .StaticField("effect_z", &T::effect_z)
        .Method("Init", &T::Init)
        .Property("root", &T::root)
        .Property("scene_width", &T::scene_width)
        .Property("scene_height", &T::scene_height)
        .Method(
            "ShowAll", +[](T& t, const rt::Ref<rt::Delegate>& onend) { t.ShowAll(OnEnd(onend)); })
        .StaticMethod("GetSize", &T::GetSize);

    // Only the count is registered; the two raw asset pointers stay out of reach of hot code.
    rt::Class<TerrainLoader::Loading>(m, "BF.TerrainLoader+Loading")
        .Field("loadCount", &TerrainLoader::Loading::loadCount);
    rt::Class<TerrainLoader>(m, "BF.TerrainLoader")
        .StaticField("assetId", &TerrainLoader::assetId)
        .StaticMethod(
            "Load", +[](const std::string& resPath, const rt::Ref<rt::Delegate>& onend) {
                // Stays empty for a null delegate, which Load tests for before it calls.
                std::function<void(engine::SceneObject*)> end;
                if (onend)
                    end = [onend](engine::SceneObject* o) {
                        // The raw pointer is wrapped in a Handle before it reaches hot code. The
                        // delegate is called for a null object too, so a script also hears of
                        // failed and outdated requests.
                        onend->Call(engine::Handle<engine::SceneObject>(o));
                    };
                TerrainLoader::Load(resPath, std::move(end));
            });

    using E = ExploreMapEditorData;
    rt::Class<E>(m, "BF.ExploreMapEditorData")
        .Field("mapId", &E::mapId)
        .Field("width", &E::width)
        .Field("height", &E::height)
        .Method(
            "CloneTo",
            +[](E& e, const rt::Ref<E>& d) {
                // CloneTo takes a reference, so null has to be caught before the dereference.
                if (!d) throw rt::NullReferenceException();
                e.CloneTo(*d);
            })
        .StaticMethod(
            "OnSaveMap", +[](const rt::Ref<E>& d) {
                // The same guard for the static method, whose result is passed back to the caller.
                if (!d) throw rt::NullReferenceException();
                return E::OnSaveMap(*d);
            });

    // Registered as a type of its own because the datas list holds references to these entries.
    rt::Class<TileTerrainInfo::Data>(m, "BF.TileTerrainInfo+Data")
        .Serializable()
        .Field("prefab", &TileTerrainInfo::Data::prefab)
        .Field("distance", &TileTerrainInfo::Data::distance)
        .Field("min", &TileTerrainInfo::Data::min)
        .Field("max", &TileTerrainInfo::Data::max);
    engine::ComponentClass<TileTerrainInfo>(m, "BF.TileTerrainInfo")
        .Base<engine::Behaviour>()
        .Field("stronghold", &TileTerrainInfo::stronghold)
        .Field("datas", &TileTerrainInfo::datas);
    // Has no fields to list, but still needs an entry to be found by name.
    engine::ComponentClass<TerrainDataExport>(m, "BF.TerrainDataExport").Base<engine::Behaviour>();
    engine::ComponentClass<LockBlockRoot>(m, "BF.LockBlockRoot").Base<engine::Behaviour>();
}
