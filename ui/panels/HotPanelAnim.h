#pragma once
// A panel animation supplied by the hot code: each operation runs its action
// when the hot code has set one and does nothing otherwise. The framework
// never makes one; hot code builds it over its panel and assigns it to the
// panel's animation before the panel's Init. Main thread only.
#include <functional>

#include "anim/IPanelAnim.h"
#include "core/util/UtilityRandom.h"
#include "engine/objects/Object.h"
#include "ui/widgets/RedAndModuleMono.h"

namespace BF {

class HotPanelAnim final : public IPanelAnim, public AnyObject {
public:
    explicit HotPanelAnim(RedAndModuleMono* owner) : panel(owner) {}

    engine::Handle<RedAndModuleMono> panel;  // the panel it animates
    std::function<void(std::function<void()>)> onInit;
    std::function<void()> onNowToOpenEnd;
    std::function<void()> onNowToCloseEnd;
    std::function<void()> onPlayOpen;
    std::function<void()> onResetToStart;
    std::function<void()> onPlayClose;
    std::function<void()> onSetOpenEndNow;
    std::function<void()> onSetCloseEndNow;

    void Init(std::function<void()> onEnd) override {
        if (onInit) onInit(std::move(onEnd));
    }
    void NowToOpenEnd() override { Run(onNowToOpenEnd); }
    void NowToCloseEnd() override { Run(onNowToCloseEnd); }
    void PlayOpen() override { Run(onPlayOpen); }
    void PlayClose() override { Run(onPlayClose); }
    void SetOpenEndNow() override { Run(onSetOpenEndNow); }
    void SetCloseEndNow() override { Run(onSetCloseEndNow); }
    void ResetToStart() { Run(onResetToStart); }

private:
    // A copy runs, so an action may replace itself.
    static void Run(const std::function<void()>& action) {
        if (!action) return;
        auto f = action;
        f();
    }
};

}  // namespace BF
