/*
 * Runs queued text lines across a banner, one after another. AddText queues a line and starts the
 * UpdateText routine unless one is already running, which `isUpdateing` records. The routine takes
 * lines from the front, places each with BeginLine and calls MoveLine once per frame until it
 * reports the end; with the queue empty, Finish hides the banner. Movement follows the clock
 * through `now`, so its speed does not depend on the frame rate.
 */
#include "ui/widgets/MarqueeList.h"

#include <cmath>
#include <exception>

#include "core/log/Log.h"
#include "core/tasks/CoroutineClassExtension.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/physics/Colliders.h"
#include "engine/ui/controls/Button.h"
#include "engine/ui/layout/Text.h"
#include "runtime/Builder.h"
#include "runtime/DateTime.h"
#include "runtime/Registry.h"
#include "ui/states/StateRoot.h"

namespace BF {

void MarqueeList::Init() {
    if (engine::Button* b = btn_tips.get()) {
        // Clearing first means a repeated Init still leaves a single click listener.
        b->onClick.RemoveAllListeners();
        engine::Handle<MarqueeList> self(this);
        b->onClick.AddListener([self] {
            if (MarqueeList* m = self.get()) m->OnTipsClickHandler();
        });
    }
    if (engine::Text* t = text.get()) t->SetText("");
    sceneObject()->SetActive(false);
}

void MarqueeList::AddText(const std::string& tips, MarqueeType type, std::function<void()> act) {
    // The action belongs to the banner, not to a line: adding a line without one also removes the
    // click of the line now running.
    action = std::move(act);
    SetMarqueeClickEnable(bool(action));
    notify_.emplace_back(tips, type);
    // The running routine reads the queue after each line, so it will pick this one up by itself.
    if (isUpdateing) return;
    isUpdateing = true;
    if (engine::Text* t = text.get()) t->SetText("");
    // The object must be active before the task is started on it.
    sceneObject()->SetActive(true);
    // Restarts the movement clock, so the time the banner stood idle does not count as movement.
    now = rt::DateTime::Now().Ticks();
    rt::Ref<IC> task =
        CoroutineClassExtension::BeginCoroutine(this, UpdateText(engine::Handle<MarqueeList>(this)));
    if (!task && !sceneObject()->activeInHierarchy()) {
        // The runner logged why; the line waits at the head of the queue and
        // the next AddText tries again.
        isUpdateing = false;
    }
}

void MarqueeList::SetMarqueeClickEnable(bool enable) {
    if (engine::Button* b = btn_tips.get()) b->enabled(enable);
    if (engine::Collider2D* c = coll.get()) c->enabled(enable);
}

void MarqueeList::OnTipsClickHandler() {
    if (!action) return;
    // Moved out and emptied before the call, so a click that arrives while the action runs finds
    // nothing to repeat.
    std::function<void()> act = std::move(action);
    action = nullptr;
    try {
        act();
    } catch (...) {
        Log::Exception(std::current_exception());
    }
    SetMarqueeClickEnable(false);
}

void MarqueeList::Clear() {
    notify_.clear();
    action = nullptr;
}

float MarqueeList::BeginLine(const Data& d) {
    if (StateRoot* sr = stateRoot.get()) sr->CurrentState(int32_t(d.type));
    engine::Text* t = text.get();
    if (!t) {
        Log::Error("MarqueeList: no text to run \"{0}\"", d.tips);
        // MoveLine also finds no text and reports the end at once, so this line is dropped and the
        // queue goes on.
        return endX;
    }
    t->SetText(d.tips);
    auto* r = dynamic_cast<engine::RectTransform*>(t->transform());
    if (!r) return endX;
    const float w = t->preferredWidth() + 10.0f;
    r->SetSizeWithCurrentAnchors(engine::RectTransform::Axis::Horizontal, w);
    r->anchoredPosition({startX, r->anchoredPosition().y});
    // With a preferred width of 190 the line is 200 wide; at scale 0.5 and endX -300 it ends at
    // -400.
    return endX - w * r->localScale().x;
}

bool MarqueeList::MoveLine(float end) {
    const int64_t current = rt::DateTime::Now().Ticks();
    const double elapsed = double(current - now);
    now = current;
    engine::Text* t = text.get();
    auto* r = t ? dynamic_cast<engine::RectTransform*>(t->transform()) : nullptr;
    if (!r) return true;
    float x = r->anchoredPosition().x - float(double(speed) * elapsed / 10000000.0);
    const bool done = !(x > end);  // NaN ends the line too
    if (done || !std::isfinite(end)) x = end;
    r->anchoredPosition({x, r->anchoredPosition().y});
    return done || !std::isfinite(end);
}

void MarqueeList::Finish() {
    isUpdateing = false;
    sceneObject()->SetActive(false);
}

// Static and given a handle because the component may be destroyed between frames; the pointer is
// fetched again after every yield.
rt::Routine MarqueeList::UpdateText(engine::Handle<MarqueeList> self) {
    for (;;) {
        MarqueeList* m = self.get();
        if (!m) co_return;
        if (m->notify_.empty()) {
            m->Finish();
            co_return;
        }
        // The line is moved out before its queue entry goes, so Clear can empty the queue while
        // this line finishes.
        const Data d = std::move(m->notify_.front());
        m->notify_.pop_front();
        const float end = m->BeginLine(d);
        co_yield nullptr;
        for (;;) {
            m = self.get();
            if (!m) co_return;
            if (m->MoveLine(end)) break;
            co_yield nullptr;
        }
        co_yield nullptr;
        m = self.get();
        if (!m) co_return;
        if (engine::Text* t = m->text.get()) t->SetText("");
    }
}

DURU_REGISTER_TYPES(RegisterMarqueeList) {
    engine::ComponentClass<MarqueeList>(m, "BF.MarqueeList")
        .Base<engine::Behaviour>()
        .Field("stateRoot", &MarqueeList::stateRoot)
        .Field("text", &MarqueeList::text)
        .Field("btn_tips", &MarqueeList::btn_tips)
        .Field("coll", &MarqueeList::coll)
        .Field("startX", &MarqueeList::startX)
        .Field("endX", &MarqueeList::endX)
        .Field("speed", &MarqueeList::speed)
        .Method("Init", &MarqueeList::Init)
        .Method("Clear", &MarqueeList::Clear)
        .Method(
            "AddText", +[](MarqueeList& l, const std::string& s,
                           int32_t type) { l.AddText(s, MarqueeType(type), nullptr); })
        .Method("SetMarqueeClickEnable", &MarqueeList::SetMarqueeClickEnable);
}

}  // namespace BF
