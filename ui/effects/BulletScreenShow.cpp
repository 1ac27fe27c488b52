/*
 * Queues comments and feeds them to the displayer from a timed task. Both add methods end in
 * OnShowEnable, which initialises once, activates the object, enables the displayer and restarts
 * the task. The task takes comments from the front until the queue is empty or the displayer is
 * disabled, then ends; the next add starts a new one.
 */
#include "ui/effects/BulletScreenShow.h"

#include "core/log/Log.h"
#include "core/tasks/CoroutineClassExtension.h"
#include "core/tasks/WaitForSeconds.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"
#include "ui/effects/BulletScreenDisplayer.h"
#include "ui/effects/BulletScreenTextElement.h"

namespace BF {

void BulletScreenShow::AddBulletData(const BulletScreenData* data) {
    if (!data) return;
    bulletScreenQueue.push_back(*data);
    OnShowEnable();
}

void BulletScreenShow::AddBulletDataList(const std::vector<BulletScreenData>* datas) {
    if (datas)
        for (const BulletScreenData& d : *datas) bulletScreenQueue.push_back(d);
    OnShowEnable();
}

void BulletScreenShow::OnInit() {
    if (isInited) return;
    // Set before the displayer is looked up, so Displayer has to be assigned before the first
    // show: the rows are built on that call alone.
    isInited = true;
    if (BulletScreenDisplayer* d = Displayer.get())
        d->OnShowEnable();
    else
        Log::Error("BulletScreenShow: no displayer");
}

void BulletScreenShow::StopTask() {
    // The task may already have run to its end, since task_ is not cleared when it does.
    if (task_) task_->cannel();
    task_ = nullptr;
}

void BulletScreenShow::OnShowEnable() {
    OnInit();
    // Has to come before the restart, because the task cannot run on an inactive object.
    sceneObject()->SetActive(true);
    if (BulletScreenDisplayer* d = Displayer.get()) d->Enable = true;
    ReStartCoroutine();
}

void BulletScreenShow::ReStartCoroutine() {
    // Stopping the old task first keeps a single one draining the queue. With B and C waiting
    // after A, adding D 0.3 s later brings B forward; D still goes last.
    StopTask();
    // Inactive in the hierarchy: the runner logs it and the comments stay queued.
    task_ = CoroutineClassExtension::BeginCoroutine(
        this, StartDisplayBulletScreenEffect(engine::Handle<BulletScreenShow>(this)));
}

void BulletScreenShow::OnHideEnble() {
    StopTask();
    if (BulletScreenDisplayer* d = Displayer.get()) d->Enable = false;
    sceneObject()->SetActive(false);
}

rt::Routine BulletScreenShow::StartDisplayBulletScreenEffect(engine::Handle<BulletScreenShow> self) {
    for (;;) {
        // Looked up again on each round, as the object may be destroyed during the wait.
        BulletScreenShow* s = self.get();
        if (!s) co_return;
        BulletScreenDisplayer* d = s->Displayer.get();
        if (!d || !d->Enable || s->bulletScreenQueue.empty()) break;
        BulletScreenData data = std::move(s->bulletScreenQueue.front());
        s->bulletScreenQueue.pop_front();
        d->AddBullet(data);
        co_yield WaitForSeconds::Create(0.6f);
    }
    co_yield nullptr;
}

DURU_REGISTER_TYPES(RegisterBulletScreen) {
    engine::ComponentClass<BulletScreenDisplayer>(m, "BF.BulletScreenDisplayer")
        .Base<engine::Behaviour>()
        .Method("OnShowEnable", &BulletScreenDisplayer::OnShowEnable);
    engine::ComponentClass<BulletScreenTextElement>(m, "BF.BulletScreenTextElement")
        .Base<engine::Behaviour>();
    engine::ComponentClass<BulletScreenShow>(m, "BF.BulletScreenShow")
        .Base<engine::Behaviour>()
        .Field("Displayer", &BulletScreenShow::Displayer)
        .Method("OnShowEnable", &BulletScreenShow::OnShowEnable)
        .Method("OnHideEnble", &BulletScreenShow::OnHideEnble)
        .Method("ReStartCoroutine", &BulletScreenShow::ReStartCoroutine)
        .Method(
            "AddBulletData",
            +[](BulletScreenShow& s, const std::string& content, bool showBox, int32_t direction) {
                // The local record may be passed by address because AddBulletData copies it into
                // the queue.
                const BulletScreenData d(content, showBox, ScrollDirection(direction));
                s.AddBulletData(&d);
            });
}

}  // namespace BF
