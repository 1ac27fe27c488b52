#pragma once
// The entry point of the bullet screen: a queue of comments that a display
// task hands to the displayer one every 0.6 s. Each add restarts the task,
// so a comment added during a wait shows at once. Main thread only.
#include <deque>
#include <vector>

#include "core/tasks/IC.h"
#include "engine/objects/Component.h"
#include "ui/effects/BulletScreenData.h"
#include "ui/panels/PanelSeams.h"

namespace BF {

class BulletScreenDisplayer;

class BulletScreenShow : public engine::Behaviour, public IUIRootPart {
public:
    engine::Handle<BulletScreenDisplayer> Displayer;

    void Init() override {}
    // Null does nothing; else queued and the display (re)started.
    void AddBulletData(const BulletScreenData* data);
    // Queues every entry in order and (re)starts the display, also for none.
    void AddBulletDataList(const std::vector<BulletScreenData>* datas);
    void OnShowEnable();
    // Stops the display and hides; queued comments stay queued.
    void OnHideEnble();
    void ReStartCoroutine();
    void OnInit();

    const std::deque<BulletScreenData>& queue() const noexcept { return bulletScreenQueue; }
    bool isInited = false;

private:
    static rt::Routine StartDisplayBulletScreenEffect(engine::Handle<BulletScreenShow> self);
    void StopTask();

    rt::Ref<IC> task_;
    std::deque<BulletScreenData> bulletScreenQueue;
};

}  // namespace BF
