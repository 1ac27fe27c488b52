// Skeleton data assets arrive as data-asset JSON. Whatever loads holds only
// accepted entries (unique, non-empty names; durations of 0 or more; keys
// inside their animation and on existing regions), and a skeleton playing
// every animation builds finite meshes without failing.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "engine/animation/Skeleton.h"
#include "engine/content/ScriptableObject.h"
#include "engine/log/Report.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Mesh.h"

using fuzz::Check;

// Loads the text as an asset, checks its animations, then plays them one after another on a new
// component. The player is rebuilt at the end, so no pointer to the asset, the object or its mesh
// may be kept between inputs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (engine::SetReportSink([](engine::LogType, std::string_view) {}), true);
    (void)quiet;
    static engine::ManualClock clock;
    // Declared after the clock it is built on: statics are destroyed in reverse order, so at exit
    // the player goes first.
    static std::unique_ptr<engine::Player> player = std::make_unique<engine::Player>(clock);
    engine::Skeletons::SetManual(true);
    std::string_view text(reinterpret_cast<const char*>(data), size);
    // Null both for refused text and for an asset of another type; either way the round goes
    // straight to the reset.
    auto* asset = dynamic_cast<engine::SkeletonDataAsset*>(
        engine::ScriptableObject::FromJson(text, "fuzz.asset", "fuzz"));
    if (asset) {
        std::set<std::string> names;
        for (const engine::SkeletonAnimationData& a : asset->animations()) {
            Check(!a.name.empty() && names.insert(a.name).second);
            Check(std::isfinite(a.duration) && a.duration >= 0.0f);
            // Both ends are inclusive: with a duration of 0 a key passes at time 0 alone, and an
            // asset without regions may hold no keys.
            for (const engine::SkeletonKey& k : a.keys)
                Check(k.time >= 0.0f && k.time <= a.duration && k.region >= 0 &&
                      static_cast<size_t>(k.region) < asset->regions().size());
        }
        auto* s = engine::SceneObject::Create("skeleton")->AddComponent<engine::SkeletonAnimation>();
        s->skeletonDataAsset = asset;
        s->Initialize(false);
        for (const engine::SkeletonAnimationData& a : asset->animations()) {
            s->Play(a.name, [] {});
            // A 2-second animation is stepped by 0, 1, 2 and 1, which takes the elapsed time to 0,
            // 1, 3 and 4, past its end.
            for (float dt : {0.0f, a.duration * 0.5f, a.duration, 1.0f}) {
                s->Advance(dt);
                s->LateUpdateMesh();
                if (const engine::Mesh* m = s->currentMesh())
                    for (const engine::Vector3& v : m->vertices())
                        Check(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
            }
        }
        engine::Skeletons::Update(0.1f);
        engine::Skeletons::LateUpdate(0.1f);
    }
    // Everything goes each round.
    player.reset();
    // The reset comes first because assigning directly would build the new player while the old
    // one still exists.
    player = std::make_unique<engine::Player>(clock);
    return 0;
}
