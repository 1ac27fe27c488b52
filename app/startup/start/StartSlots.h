#pragma once
// What the start scene needs of the UI layers that are not in this build:
// one function slot per call. The UI issues fill them (the ScreenInfo slots
// start filled); while a slot is empty its use does nothing, as stated per slot.
#include <functional>
#include <optional>
#include <string_view>

#include "runtime/Routine.h"
#include "ui/panels/ScreenInfo.h"
#include "uiinput/richtext/FontWordSpacing.h"

namespace engine {
class Component;
}

namespace BF {

struct StartSlots {
    // ScreenInfo.Init: records the screen size. Empty: nothing is recorded.
    static inline std::function<void()> screenInfoInit = &ScreenInfo::Init;
    // ScreenInfo.height, the recorded height; empty: none recorded (0).
    static inline std::function<int()> screenInfoHeight = [] { return ScreenInfo::height; };
    // ScreenInfo.SetResolution(scale). Empty: the screen is left as it is.
    static inline std::function<void(float scale)> screenInfoSetResolution = &ScreenInfo::SetResolution;
    // Fills the three ScreenInfo slots with this build's own again.
    static void UseScreenInfo() {
        screenInfoInit = &ScreenInfo::Init;
        screenInfoHeight = [] { return ScreenInfo::height; };
        screenInfoSetResolution = &ScreenInfo::SetResolution;
    }

    // UISystem.Get(type) with the panel's isVisible: none when the App's UI
    // system has no live panel of that type. Empty: no panel is ever found,
    // so start-up waits for the UI.
    static inline std::function<std::optional<bool>(std::string_view panelType)> uiPanelVisible;

    // FontWordSpacing.Init(onend), filled with this build's table loader.
    // Empty: logged once, nothing is loaded.
    static inline std::function<void(std::function<void()> onend)> fontWordSpacingInit = &FontWordSpacing::Init;
    // Fills the font spacing slot with this build's own again.
    static void UseFontWordSpacing() { fontWordSpacingInit = &FontWordSpacing::Init; }

    // ResourcesPack.InitMicroend, the on-demand store's start routine. Empty:
    // logged once, and start-up waits for the store.
    static inline std::function<rt::Routine()> initMicroend;

    // Empties every slot (tests).
    static void Clear() {
        screenInfoInit = nullptr;
        screenInfoHeight = nullptr;
        screenInfoSetResolution = nullptr;
        uiPanelVisible = nullptr;
        fontWordSpacingInit = nullptr;
        initMicroend = nullptr;
    }
};

}  // namespace BF
