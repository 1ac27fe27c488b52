#pragma once
// The project's named render layers and their bit masks, read from the
// engine's layer table the first time any of them is asked for. A name the
// table does not know gives layer -1 and the mask of bit 31 (1 << (-1 & 31)),
// a negative number. Every value can be overwritten. Main thread only.
#include <cstdint>

namespace BF {

class Layer {
public:
    static int32_t ui();
    static void ui(int32_t v);
    static int32_t uiMask();
    static void uiMask(int32_t v);
    static int32_t terrain2D();
    static void terrain2D(int32_t v);
    static int32_t terrain2DMask();
    static void terrain2DMask(int32_t v);
    static int32_t role();
    static void role(int32_t v);
    static int32_t roleMask();
    static void roleMask(int32_t v);
    static int32_t battleScene();
    static void battleScene(int32_t v);
    static int32_t battleSceneMask();
    static void battleSceneMask(int32_t v);
    static int32_t building();
    static void building(int32_t v);
    static int32_t buildingMask();
    static void buildingMask(int32_t v);
    static int32_t title();
    static void title(int32_t v);
    static int32_t titleMask();
    static void titleMask(int32_t v);

    // The six layer names in the order they are read.
    static constexpr const char* kNames[6] = {"UI", "Terrain2D", "Role", "BattleScene", "Building", "title"};

    // The mask of a layer number: 1 << (layer & 31).
    static int32_t MaskOf(int32_t layer) { return int32_t(uint32_t(1) << (uint32_t(layer) & 31u)); }

    // Reads the table again on the next use (after a change of the layer names).
    static void Reset();

    struct Values {
        int32_t layer[6];
        int32_t mask[6];
    };

private:
    static Values& values();
};

}  // namespace BF
