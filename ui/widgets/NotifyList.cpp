/*
 * Queues short texts and shows them as pooled strips driven by tweens. A text goes from AddText
 * through the static slot to the Push of the list that holds it, waits in the queue and is taken
 * by the list's late update, which gives it to a strip. From there the strip runs itself: tween
 * completions move its state on, its own late update counts the standing time, and the end of the
 * fade-out raises endShow. The list polls that flag and moves the strip from Currents back to
 * Pools.
 */
#include "ui/widgets/NotifyList.h"

#include <algorithm>
#include <exception>

#include "core/log/Log.h"
#include "core/timers/TimeReal.h"
#include "engine/content/EngineTypes.h"
#include "engine/content/Template.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/ui/canvas/CanvasGroup.h"
#include "engine/ui/layout/Text.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"

namespace BF {

namespace {

NotifyList::TextSlot& Slot() {
    static NotifyList::TextSlot slot;
    return slot;
}
// The list that filled the slot, so that only it empties the slot again.
engine::Handle<NotifyList>& SlotOwner() {
    static engine::Handle<NotifyList> owner;
    return owner;
}

}  // namespace

void NotifyList::AddText(const std::string& text) {
    if (text.empty()) return;
    const TextSlot slot = Slot();  // a copy: the slot may replace itself
    if (!slot) {
        Log::Warning("NotifyList:{0}", text);
        return;
    }
    try {
        slot(text);
    } catch (...) {
        Log::Exception(std::current_exception());
    }
}

void NotifyList::SetAddText(TextSlot slot) {
    Slot() = std::move(slot);
    // A function set from outside has no owning list, so a list destroyed later does not match the
    // owner in OnDestroy and leaves this function in place.
    SlotOwner() = nullptr;
}

bool NotifyList::HasAddText() {
    return bool(Slot());
}

void NotifyList::Init() {
    // A repeated Init drops the waiting texts but keeps Pools and Currents, so strips already made
    // stay in use.
    m_HintTextQue.clear();
    if (NotifyItem* t = templateItem.get()) t->sceneObject()->SetActive(false);
    rectTransform = dynamic_cast<engine::RectTransform*>(transform());
    engine::Handle<NotifyList> self(this);
    // The slot can outlive the list, so it holds a handle and looks the list up at each post; once
    // the list is gone the text is logged instead.
    Slot() = [self](const std::string& text) {
        if (NotifyList* list = self.get()) {
            list->Push(text);
            return;
        }
        Log::Warning("NotifyList:{0}", text);
    };
    SlotOwner() = self;
    sceneObject()->SetActive(false);
}

void NotifyList::OnDestroy() {
    // With two lists, A initialised before B, the slot belongs to B: destroying A must leave it
    // filled, and only destroying B empties it.
    if (SlotOwner().get() == this) {
        Slot() = nullptr;
        SlotOwner() = nullptr;
    }
}

void NotifyList::Push(const std::string& text) {
    if (text.empty()) return;
    // Init left the list inactive. The strips are made under this transform and the queue is read
    // by this object's late update, so the list has to be active for the text to appear.
    sceneObject()->SetActive(true);
    m_HintTextQue.push_back(text);
}

void NotifyList::Clear() {
    m_HintTextQue.clear();
}

// Shows a text at once, past the queue and without activating the list. The times are read from
// the list here, so changing fadeTime or remainTime affects the next strip, not those already on
// screen.
NotifyItem* NotifyList::ShowHintGo(const std::string& text) {
    NotifyItem* item = GetOrCreate();
    if (item) item->OnFadeIn(text, fadeTime, remainTime);
    return item;
}

NotifyItem* NotifyList::CreateNewHint() {
    if (m_HintTextQue.empty()) return nullptr;
    // The text leaves the queue before a strip is sought. If none can be had, this text is lost,
    // but the ones behind it still get their turn.
    std::string text = std::move(m_HintTextQue.front());
    m_HintTextQue.pop_front();
    return ShowHintGo(text);
}

NotifyItem* NotifyList::GetOrCreate() {
    NotifyItem* item = nullptr;
    while (!item && !Pools.empty()) {  // a strip destroyed from outside is skipped
        item = Pools.front().get();
        Pools.pop_front();
    }
    if (item) {
        item->sceneObject()->SetActive(true);
    } else {
        NotifyItem* t = templateItem.get();
        if (!t) {
            Log::Error("NotifyList: no strip template");
            return nullptr;
        }
        item = engine::Instantiate(t, transform(), false);
        if (!item) {
            Log::Error("NotifyList: the strip template could not be copied");
            return nullptr;
        }
        item->sceneObject()->SetActive(true);
        // Only a new clone is initialised, because Init records the resting height from where the
        // strip stands. A pooled strip was put back to that height by Release and keeps its
        // record.
        item->Init();
    }
    // Appending keeps the newest strip at the back, where CustomLateUpdate looks for the one to
    // push out.
    Currents.emplace_back(item);
    return item;
}

void NotifyList::CustomLateUpdate() {
    // Finished strips are collected before a new text is taken, so the same call can reuse one.
    // Walking backwards keeps erase harmless: with A, B, C and B finished, C slides to index 1,
    // which has been visited, and A at 0 comes next.
    for (size_t i = Currents.size(); i-- > 0;) {
        NotifyItem* item = Currents[i].get();
        if (!item) {  // destroyed from outside: forgotten
            Currents.erase(Currents.begin() + long(i));
            continue;
        }
        if (!item->endShow) continue;
        item->Release();
        Pools.emplace_back(item);
        Currents.erase(Currents.begin() + long(i));
    }
    if (m_HintTextQue.empty()) return;
    if (Currents.empty()) {
        CreateNewHint();
        return;
    }
    NotifyItem* newest = Currents.back().get();
    // At most one text is started per call, and only when the newest strip has stood long enough.
    // With a fade time of 0.2 s that is about 0.7 s per text in a burst: 0.2 slide, 0.2 punch, 0.3
    // standing. A strip whose time ran out is already in End and fails this test, so a text
    // arriving then waits until Currents is empty.
    if (newest && newest->state == State::Remain && newest->canEnd) {
        CreateNewHint();
        // `newest` was read before CreateNewHint appended another strip; reading Currents.back()
        // here would fade out the strip just shown.
        newest->OnFadeOut();
    }
}

// ---- one strip

float NotifyItem::alpha() const {
    // A strip without a canvas group reads 0 and ignores writes, so its tweens and states still
    // run through.
    engine::CanvasGroup* g = canvasGroup.get();
    return g ? g->alpha() : 0.0f;
}
void NotifyItem::alpha(float a) {
    if (engine::CanvasGroup* g = canvasGroup.get()) g->alpha(a);
}
float NotifyItem::posY() const {
    engine::RectTransform* r = rectTransform.get();
    return r ? r->anchoredPosition().y : 0.0f;
}
void NotifyItem::posY(float y) {
    if (engine::RectTransform* r = rectTransform.get()) r->anchoredPosition({r->anchoredPosition().x, y});
}

// Called at the start of each phase and on release: a tween left from the former phase would go on
// writing the same opacity and position as the new one.
void NotifyItem::KillTweens() {
    fade_.Kill();
    move_.Kill();
    punch_.Kill();
}

void NotifyItem::Init() {
    rectTransform = dynamic_cast<engine::RectTransform*>(transform());
    transform()->localScale(engine::Vector3::one());
    // Needs the rectangle taken above, as posY reads 0 without it. The slide targets of both fades
    // are offsets from this height.
    startPosY = posY();
    alpha(0);
}

void NotifyItem::OnFadeIn(const std::string& str, float fadeTime_, float remainTime_) {
    KillTweens();
    canEnd = false;
    endShow = false;
    engine::Text* text = content.get();
    if (text) text->SetText(str);
    remainTime = remainTime_;
    fadeTime = fadeTime_;
    canEndTime = 0.3f;
    if (engine::RectTransform* bg = rect.get()) {
        // Measured after SetText, so the width belongs to the new text. A preferred width of 200
        // at scale 1 gives a background of 356; a width of 100 gives 256 and is raised to
        // minWidth, 300 by default.
        float preferred = text ? text->preferredWidth() * text->transform()->localScale().x : 0.0f;
        bg->SetSizeWithCurrentAnchors(engine::RectTransform::Axis::Horizontal,
                                      std::max(preferred + 156.0f, minWidth));
    }
    // While in Start the strip's clocks stand still and the list does not push it out.
    state = NotifyList::State::Start;
    engine::Handle<NotifyItem> self(this);
    // The fade lasts twice fadeTime, as long as the slide and the punch after it together, so the
    // strip is fully opaque when it comes to stand.
    fade_ = engine::TweenDriver::To([self] { return self.get() ? self.get()->alpha() : 0.0f; },
                                    [self](float a) {
                                        if (NotifyItem* s = self.get()) s->alpha(a);
                                    },
                                    1.0f, 2 * fadeTime)
                .SetEase(engine::Ease::OutSine)
                .SetTarget(this);
    move_ = engine::TweenDriver::To([self] { return self.get() ? self.get()->posY() : 0.0f; },
                                    [self](float y) {
                                        if (NotifyItem* s = self.get()) s->posY(y);
                                    },
                                    startPosY - 30, fadeTime)
                .SetEase(engine::Ease::OutSine)
                .SetTarget(this)
                .OnComplete([self] {
                    NotifyItem* s = self.get();
                    if (!s) return;
                    engine::Transform* t = s->transform();
                    // The punch starts only when the slide has ended, and its own completion sets
                    // Remain, so the standing time does not include the bounce.
                    s->punch_ = engine::TweenDriver::Punch([t] { return t->localPosition(); },
                                                           [t](engine::Vector3 v) { t->localPosition(v); },
                                                           {0, -10, 0}, s->fadeTime, 0, 0)
                                    .SetEase(engine::Ease::OutQuart)
                                    .SetTarget(s)
                                    .OnComplete([self] {
                                        if (NotifyItem* s2 = self.get())
                                            s2->state = NotifyList::State::Remain;
                                    });
                    // A zero fade makes no punch: the strip stands at once.
                    if (!s->punch_.IsActive()) s->state = NotifyList::State::Remain;
                });
    // With no slide running there is no completion to wait for. Left in Start, the strip would
    // never time out and the queue behind it would stall.
    if (!move_.IsActive()) state = NotifyList::State::Remain;
}

// Reached from the strip's own clock or from the list when a newer text pushes it out. Setting End
// stops the clocks, so the late update does not start the fade-out a second time.
void NotifyItem::OnFadeOut() {
    KillTweens();
    state = NotifyList::State::End;
    engine::Handle<NotifyItem> self(this);
    fade_ = engine::TweenDriver::To([self] { return self.get() ? self.get()->alpha() : 0.0f; },
                                    [self](float a) {
                                        if (NotifyItem* s = self.get()) s->alpha(a);
                                    },
                                    0.0f, 2 * fadeTime)
                .SetEase(engine::Ease::InExpo)
                .SetTarget(this);
    move_ = engine::TweenDriver::To([self] { return self.get() ? self.get()->posY() : 0.0f; },
                                    [self](float y) {
                                        if (NotifyItem* s = self.get()) s->posY(y);
                                    },
                                    startPosY - 80, 2 * fadeTime)
                .SetEase(engine::Ease::InOutSine)
                .SetTarget(this)
                .OnComplete([self] {
                    if (NotifyItem* s = self.get()) s->endShow = true;
                });
    // The list collects the strip only through endShow, so a fade-out without a running slide has
    // to raise it here.
    if (!move_.IsActive()) endShow = true;
}

void NotifyItem::Release() {
    // Must come first, or a running tween could overwrite the position and opacity reset below.
    // state and endShow keep their old values until the next OnFadeIn.
    KillTweens();
    sceneObject()->SetActive(false);
    if (engine::RectTransform* r = rectTransform.get()) r->anchoredPosition({0, startPosY});
    alpha(0);
    if (engine::Text* t = content.get()) t->SetText("");
}

void NotifyItem::CustomLateUpdate() {
    if (state != NotifyList::State::Remain) return;
    const float dt = TimeReal::deltaTime();
    // Both clocks run only while the strip stands. With the default 2 s, it may be pushed out
    // after 0.3 s and otherwise leaves by itself after about 2 s.
    remainTime -= dt;
    canEndTime -= dt;
    if (canEndTime <= 0) canEnd = true;
    if (remainTime < 0) OnFadeOut();
}

DURU_REGISTER_TYPES(RegisterNotifyList) {
    engine::ComponentClass<NotifyItem>(m, "BF.NotifyItem")
        .Base<engine::Behaviour>()
        .Field("content", &NotifyItem::content)
        .Field("rect", &NotifyItem::rect)
        .Field("canvasGroup", &NotifyItem::canvasGroup)
        .Field("minWidth", &NotifyItem::minWidth)
        .Method("Init", &NotifyItem::Init)
        .Method("OnFadeIn", &NotifyItem::OnFadeIn)
        .Method("OnFadeOut", &NotifyItem::OnFadeOut)
        .Method("Release", &NotifyItem::Release);
    // The registered "AddText" is the instance's Push, so a caller through the registry queues on
    // this very list and does not pass the static slot.
    engine::ComponentClass<NotifyList>(m, "BF.NotifyList")
        .Base<engine::Behaviour>()
        .Field("templateItem", &NotifyList::templateItem)
        .Field("fadeTime", &NotifyList::fadeTime)
        .Field("remainTime", &NotifyList::remainTime)
        .Method("Init", &NotifyList::Init)
        .Method("AddText", &NotifyList::Push)
        .Method("Clear", &NotifyList::Clear);
}

}  // namespace BF
