/*
 * Keeps six layer numbers and their bit masks in one static table, filled from the engine's layer
 * names on the first access, whether that access reads or writes. The macro-made accessors go
 * through values(), so a write before any read lands on a filled table and is not lost to a later
 * fill. Reset() only drops the flag, and the next access then refills both arrays and discards
 * overwritten values. The registration at the end exposes the same accessors as static properties.
 */
#include "core/uitools/Layer.h"

#include "engine/objects/LayerMask.h"
#include "runtime/Builder.h"

namespace BF {

namespace {
bool g_read = false;
Layer::Values g_values{};
}  // namespace

Layer::Values& Layer::values() {
    if (!g_read) {
        g_read = true;
        for (int i = 0; i < 6; ++i) {
            g_values.layer[i] = engine::LayerMask::NameToLayer(kNames[i]);
            // The mask comes from the number just read: layer 5 gives 1 << 5 = 32.
            g_values.mask[i] = MaskOf(g_values.layer[i]);
        }
    }
    return g_values;
}

void Layer::Reset() { g_read = false; }

// Index is the position in kNames, so both must change together. Number and mask are stored apart:
// writing a layer number leaves its mask as it was.
#define DURU_LAYER_PROPERTY(name, index)                                  \
    int32_t Layer::name() { return values().layer[index]; }              \
    void Layer::name(int32_t v) { values().layer[index] = v; }           \
    int32_t Layer::name##Mask() { return values().mask[index]; }         \
    void Layer::name##Mask(int32_t v) { values().mask[index] = v; }

DURU_LAYER_PROPERTY(ui, 0)
DURU_LAYER_PROPERTY(terrain2D, 1)
DURU_LAYER_PROPERTY(role, 2)
DURU_LAYER_PROPERTY(battleScene, 3)
DURU_LAYER_PROPERTY(building, 4)
DURU_LAYER_PROPERTY(title, 5)
#undef DURU_LAYER_PROPERTY

}  // namespace BF

DURU_REGISTER_TYPES(RegisterLayer) {
    using L = BF::Layer;
    // Each accessor name is overloaded, so the same expression given twice resolves to the getter
    // and then the setter.
    rt::Class<L>(m, "BF.Layer")
        .Static()
        .StaticProperty<int32_t>("ui", &L::ui, &L::ui)
        .StaticProperty<int32_t>("uiMask", &L::uiMask, &L::uiMask)
        .StaticProperty<int32_t>("terrain2D", &L::terrain2D, &L::terrain2D)
        .StaticProperty<int32_t>("terrain2DMask", &L::terrain2DMask, &L::terrain2DMask)
        .StaticProperty<int32_t>("role", &L::role, &L::role)
        .StaticProperty<int32_t>("roleMask", &L::roleMask, &L::roleMask)
        .StaticProperty<int32_t>("battleScene", &L::battleScene, &L::battleScene)
        .StaticProperty<int32_t>("battleSceneMask", &L::battleSceneMask, &L::battleSceneMask)
        .StaticProperty<int32_t>("building", &L::building, &L::building)
        .StaticProperty<int32_t>("buildingMask", &L::buildingMask, &L::buildingMask)
        .StaticProperty<int32_t>("title", &L::title, &L::title)
        .StaticProperty<int32_t>("titleMask", &L::titleMask, &L::titleMask);
}
