// Animator sets arrive inside templates: read arbitrary bytes as a template,
// make a copy, and play every set it holds in each play kind over frames.
// Faults in the designer data are raised as errors (and caught here, as the
// update driver does); nothing may read out of bounds or loop without end.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <vector>

#include "anim/AnimatorSet.h"
#include "anim/Path.h"
#include "anim/UpdateFactory.h"
#include "engine/content/Template.h"
#include "engine/log/Report.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/SceneObject.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        engine::SetReportSink([](engine::LogType, std::string_view) {});
        zel::Animator::UpdateFactory::SetManualUpdate();
        return true;
    }();
    (void)ready;
    static engine::ManualClock clock;
    auto player = std::make_unique<engine::Player>(clock);
    if (engine::Template* t = engine::Template::Load(std::span<const uint8_t>(data, size), "fuzz.prefab")) {
        if (engine::SceneObject* copy = engine::Instantiate(t)) {
            std::vector<zel::Animator::AnimatorSet*> sets;
            copy->GetComponentsInChildren(sets, true);
            std::vector<engine::Handle<zel::Animator::AnimatorSet>> handles(sets.begin(), sets.end());
            for (int kind = 1; kind <= 4; ++kind) {
                for (auto& h : handles) {
                    if (!h) continue;
                    try {
                        h->Play(kind, zel::Animator::LoopType::Yoyo, kind == 4 ? -1 : 3);
                        h->SetAnimationTimer(h->GetDuration() * 0.5f);
                    } catch (const std::exception&) {
                    }
                }
                for (int frame = 0; frame < 4; ++frame) {
                    zel::Animator::UpdateFactory::UpdateNow(0.4f);
                    clock.Advance(0.016);
                    player->Step();
                }
            }
            std::vector<zel::Animator::TweenPath*> paths;
            copy->GetComponentsInChildren(paths, true);
            for (auto* p : paths) {
                try {
                    for (float perc : {-0.5f, 0.0f, 0.3f, 1.0f, 1.5f}) (void)p->GetPoint(perc, true);
                    std::vector<engine::Vector2> outline;
                    if (p->path) p->path->GetAllPoints(outline);
                } catch (const std::exception&) {
                }
            }
        }
    }
    player.reset();
    zel::Animator::UpdateFactory::DestroyAll();
    return 0;
}
