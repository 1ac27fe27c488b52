/*
 * Switches the graphics tier and carries the change to bloom, anti-aliasing, the low shader
 * variants and objects that depend on a tier. App::activeTier(int) is the entry: it stores the
 * tier in the engine, adjusts those settings and then fires onTierChange, so listeners already
 * read the new state. A GraphicsTierLevel subscribes in Awake and shows or hides its object on
 * that event. Bloom's flag keeps the tier's veto and the default switch's veto under separate
 * keys, so lifting one does not lift the other.
 */
#include "app/startup/graphics/GraphicsTier.h"

#include "app/startup/graphics/ShaderLevelReplace.h"
#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderSettings.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"

namespace BF {

Ev::ActionEvent<> App::onTierChange;
const int32_t App::GraphicsKey = BoolValue::GetIndex("Graphics");

int32_t App::activeTier() { return engine::RenderSettings::activeTier(); }

void App::activeTier(int32_t tier) {
    // Setting the current tier again is a no-op: the settings below are not reapplied and no
    // listener is called.
    if (tier == engine::RenderSettings::activeTier()) return;
    if (tier < 0 || tier >= engine::RenderSettings::kTierCount) {
        Log::Error("App.activeTier: {0} is not a graphics tier (0 to 2)", tier);
        return;
    }
    engine::RenderSettings::activeTier(tier);
    if (tier != 0) {
        Bloom::enable().RemoveFalse(GraphicsKey);
        engine::RenderSettings::antiAliasing(4);
        ShaderLevelReplace::IsLowShader(false);
    } else {
        Bloom::enable().AddFalse(GraphicsKey);
        engine::RenderSettings::antiAliasing(0);
        ShaderLevelReplace::IsLowShader(true);
    }
    onTierChange.Invoke();
}

int32_t App::GetCurrentFormat(const engine::Camera* camera) {
    if (!camera || !camera->allowHDR) return 0;
    switch (engine::RenderSettings::activeTier()) {
    case 2: return 2;
    case 1: return 22;
    default: return 0;
    }
}

BoolValue& Bloom::enable() {
    static BoolValue flag = [] {
        BoolValue v([](bool on) { engine::RenderSettings::bloomEnabled(on); });
        // Pushes the starting value by hand, so the engine's switch agrees with the flag before
        // its first change.
        engine::RenderSettings::bloomEnabled(v.value());
        return v;
    }();
    return flag;
}

int32_t Bloom::DefaultOpenKey() {
    static const int32_t key = BoolValue::GetIndex("DefaultOpen");
    return key;
}

// Passing true lifts this veto alone; at tier 0 bloom stays off.
void Bloom::DefaultOpen(bool value) {
    sDefaultOpen = value;
    if (value) enable().RemoveFalse(DefaultOpenKey());
    else enable().AddFalse(DefaultOpenKey());
}

void GraphicsTierLevel::OnGraphicsTier() {
    // With a minimum of 1 the object is hidden at tier 0 and shown at tiers 1 and 2.
    sceneObject()->SetActive(App::activeTier() >= minGraphicsTier);
}

void GraphicsTierLevel::Awake() {
    OnGraphicsTier();
    if (link) link->disconnect();
    // The callback captures a handle instead of this, so a call that comes after the component is
    // gone finds null.
    engine::Handle<GraphicsTierLevel> self(this);
    link = App::onTierChange.Add([self] {
        if (GraphicsTierLevel* g = self.get()) g->OnGraphicsTier();
    });
}

void GraphicsTierLevel::OnDestroy() {
    if (link) link->disconnect();
    link = nullptr;
}

DURU_REGISTER_TYPES(RegisterGraphicsTier) {
    engine::ComponentClass<GraphicsTierLevel>(m, "BF.GraphicsTierLevel")
        .Base<engine::Behaviour>()
        .Field("minGraphicsTier", &GraphicsTierLevel::minGraphicsTier);
}

}  // namespace BF
