/*
 * Shows one comment from creation to removal. Create copies the template into row 0 far out of
 * view, and Start launches Run, which sets box and text, waits for the layout, measures the width
 * and asks the displayer for a row. The comment then either scrolls across the band by a tween or
 * stands still for a while, and destroys its own object at the end. The width must be recorded
 * before the row is chosen and the positions are set, as all of them depend on it.
 */
#include "ui/effects/BulletScreenTextElement.h"

#include <cmath>

#include "core/log/Log.h"
#include "core/tasks/CoroutineClassExtension.h"
#include "core/tasks/WaitForSeconds.h"
#include "core/timers/TimeReal.h"
#include "engine/content/Template.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/ui/layout/Text.h"
#include "ui/effects/BulletScreenDisplayer.h"
#include "ui/screen/ContentSizeFitter.h"

namespace BF {

BulletScreenTextElement* BulletScreenTextElement::Create(BulletScreenDisplayer* displayer,
                                                         const std::string& textContent, bool showBox,
                                                         ScrollDirection direction) {
    if (!displayer) {
        Log::Error("BulletScreenTextElement.Create(), displayer can not be null !");
        return nullptr;
    }
    engine::SceneObject* prefab = displayer->TextElementPrefab();
    if (!prefab) {
        Log::Error("BulletScreenTextElement.Create: the displayer has no comment template");
        return nullptr;
    }
    // Still comments start out in the scrolling band's row 0 as well; SetRowInfo moves them to
    // their own band later.
    engine::Transform* tempRoot = displayer->GetTempRoot();
    if (!tempRoot) {
        Log::Error("BulletScreenTextElement.Create: row_0 is missing from the scrolling band");
        return nullptr;
    }
    engine::SceneObject* go = engine::Instantiate(prefab, tempRoot, false);
    if (!go) {
        Log::Error("BulletScreenTextElement.Create: the comment template could not be copied");
        return nullptr;
    }
    go->SetActive(true);
    // Keeps the comment out of view while it is measured; SetTweenStartPosition brings it back to
    // height 0.
    go->transform()->localPosition({0, 10000, 0});
    go->transform()->localScale(engine::Vector3::one());
    auto* e = go->AddComponent<BulletScreenTextElement>();
    // These fields are filled after the component is added, so Start must not run inside
    // AddComponent: Run reads them straight away.
    e->_displayer = displayer;
    e->_textContent = textContent;
    e->_showBox = showBox;
    e->_scrollDirection = direction;
    return e;
}

void BulletScreenTextElement::Start() {
    CoroutineClassExtension::BeginCoroutine(this, Run(engine::Handle<BulletScreenTextElement>(this)));
}

rt::Routine BulletScreenTextElement::Run(engine::Handle<BulletScreenTextElement> self) {
    BulletScreenTextElement* e = self.get();
    if (!e) co_return;
    e->SetBoxView();
    if (!e->SetText()) {
        // Nothing would ever move or remove it: it goes now.
        engine::Object::Destroy(e->sceneObject());
        co_return;
    }
    // Gives the layout time to fit the text's width, which RecordTextWidthAfterFrame reads next.
    co_yield WaitForSeconds::Create(0.2f);
    // The element may have been destroyed during the wait, so the earlier pointer must not be
    // used.
    e = self.get();
    if (!e) co_return;
    // Checked here because SetRowInfo returns false without logging when the displayer is gone.
    if (!e->_displayer.get()) {
        Log::Error("BulletScreenTextElement: its displayer is gone");
        engine::Object::Destroy(e->sceneObject());
        co_return;
    }
    e->RecordTextWidthAfterFrame();
    BulletRowInfo row;
    if (!e->SetRowInfo(row)) {
        engine::Object::Destroy(e->sceneObject());
        co_return;
    }
    e->SetTweenStartPosition(row);
    e->SetTweenEndPosition();
    e->StartAction(row);
}

void BulletScreenTextElement::SetBoxView() {
    BulletScreenDisplayer* d = _displayer.get();
    const std::string name = d ? d->TextBoxNodeName() : std::string();
    engine::Transform* box = nullptr;
    // Looks at direct children only and takes the first match. A missing box is logged, but the
    // comment is still shown.
    for (int i = 0; i < transform()->childCount() && !box; ++i)
        if (transform()->GetChild(i)->sceneObject()->name() == name) box = transform()->GetChild(i);
    if (!box) {
        Log::Error("BulletScreenTextElement.SetBoxView(), boxNode == null. boxNodeName: {0}", name);
        return;
    }
    box->sceneObject()->SetActive(_showBox);
}

bool BulletScreenTextElement::SetText() {
    engine::Text* t = GetComponentInChildren<engine::Text>();
    if (!t) {
        Log::Error("BulletScreenTextElement.SetText(), not found Text!");
        return false;
    }
    _text = t;
    // Scrolling text is aligned to the side it moves towards.
    switch (_scrollDirection) {
        case ScrollDirection::RightToLeft:
            t->SetAlignment(engine::TextAnchor::MiddleLeft);
            break;
        case ScrollDirection::TopMiddle:
            t->SetAlignment(engine::TextAnchor::MiddleCenter);
            break;
        case ScrollDirection::LeftToRight:
            t->SetAlignment(engine::TextAnchor::MiddleRight);
            break;
    }
    // The fitter makes the text's rect as wide as its content, and that width decides the row and
    // the path. One already on the template is reused.
    auto* fitter = t->sceneObject()->GetComponent<ContentSizeFitter>();
    if (!fitter) fitter = t->sceneObject()->AddComponent<ContentSizeFitter>();
    fitter->horizontalFit(ContentSizeFitter::FitMode::PreferredSize);
    t->SetText(_textContent);
    return true;
}

void BulletScreenTextElement::RecordTextWidthAfterFrame() {
    engine::Text* t = _text.get();
    auto* r = t ? dynamic_cast<engine::RectTransform*>(t->transform()) : nullptr;
    // In a RectTransform, sizeDelta equals the width only while the anchors are not stretched
    // horizontally, so the template's text needs anchors that meet.
    _textWidth = r ? r->sizeDelta().x : 0.0f;
    // A NaN or infinite width would spread into the row's waiting times and the positions.
    if (!std::isfinite(_textWidth)) _textWidth = 0;
}

bool BulletScreenTextElement::SetRowInfo(BulletRowInfo& row) {
    BulletScreenDisplayer* d = _displayer.get();
    if (!d) return false;
    BulletTextInfo info;
    // Take overwrites this with its own reading of the clock when it assigns the row.
    info.SendTime = TimeReal::realtimeSinceStartup();
    info.TextWidth = _textWidth;
    // Both scrolling directions share one set of rows; still comments have their own.
    row = _scrollDirection == ScrollDirection::TopMiddle ? d->GetTopRowRoot(info) : d->GetRowRoot(info);
    engine::Transform* root = row.root.get();
    if (!root) return false;  // logged by the row choice
    transform()->SetParent(root, false);
    transform()->localScale(engine::Vector3::one());
    return true;
}

// Puts a scrolling comment just outside the band, measured from the row's origin between centres.
// With W = 1000 and w = 200, right to left starts at x = 600, so the near edge of the text lies at
// 500, the edge of the band.
void BulletScreenTextElement::SetTweenStartPosition(const BulletRowInfo&) {
    BulletScreenDisplayer* d = _displayer.get();
    const float W = d ? d->BulletScreenWidth() : 0.0f, w = _textWidth;
    switch (_scrollDirection) {
        case ScrollDirection::TopMiddle:
            _startPos = {0, 0, 0};
            break;
        case ScrollDirection::LeftToRight:
            _startPos = {-(W / 2 + w / 2), 0, 0};
            break;
        case ScrollDirection::RightToLeft:
            _startPos = {W / 2 + w / 2, 0, 0};
            break;
    }
    transform()->localPosition(_startPos);
}

void BulletScreenTextElement::SetTweenEndPosition() {
    BulletScreenDisplayer* d = _displayer.get();
    const float W = d ? d->BulletScreenWidth() : 0.0f, w = _textWidth;
    // The extra 100 carries the comment clear of the far edge. With W = 1000 and w = 200 it ends
    // 700 from the origin, so the whole path is 1300 long. A still comment gets an end too, but
    // StartShow does not read it.
    const float x = W / 2 + w / 2 + 100;
    _endPos = _scrollDirection == ScrollDirection::RightToLeft ? engine::Vector3{-x, 0, 0}
                                                               : engine::Vector3{x, 0, 0};
}

void BulletScreenTextElement::StartAction(const BulletRowInfo& rowInfo) {
    if (_scrollDirection == ScrollDirection::TopMiddle)
        StartShow();
    else
        StartMove(rowInfo.rowIndex);
}

void BulletScreenTextElement::StartMove(int32_t index) {
    BulletScreenDisplayer* d = _displayer.get();
    const float D = d ? d->ScrollDuration() : 0.0f;
    // Even rows run 2 s faster, so neighbouring rows move at different speeds: at a duration of 8,
    // rows 0 and 2 take 6 s, rows 1 and 3 take 8 s.
    const float duration = index % 2 != 0 ? D : D - 2.0f;
    // A duration of 2 or less leaves the even rows no time to move. The negated test also catches
    // NaN.
    if (!(duration > 0) || !std::isfinite(duration)) {
        // No move of positive length: it is at its end at once.
        transform()->localPosition(_endPos);
        OnTweenFinished();
        return;
    }
    engine::Handle<BulletScreenTextElement> self(this);
    engine::Transform* t = transform();
    move_ = engine::TweenDriver::To([t] { return t->localPosition().x; },
                                    [t](float x) {
                                        // Reads y and z afresh at each step, so the tween changes
                                        // x alone.
                                        engine::Vector3 p = t->localPosition();
                                        t->localPosition({x, p.y, p.z});
                                    },
                                    _endPos.x, duration)
                .SetEase(engine::Ease::Linear)
                .SetTarget(this)
                .OnComplete([self] {
                    // The handle is checked because the element may be gone by the time the tween
                    // completes.
                    if (BulletScreenTextElement* e = self.get()) e->OnTweenFinished();
                });
}

void BulletScreenTextElement::StartShow() {
    BulletScreenDisplayer* d = _displayer.get();
    const float showTime = d ? d->ShowTime() : 0.0f;
    // Take uses the same ShowTime to decide when a still row is free again, so the comment is due
    // to go before its row is reused, unless all rows are busy. A zero, negative or non-finite
    // time removes it without delay.
    engine::Object::Destroy(sceneObject(), std::isfinite(showTime) && showTime > 0 ? showTime : 0.0f);
}

// Reached from the tween's completion, or directly from StartMove when there is no time to move.
// The finished comment stays at its end position for the delay before it is destroyed.
void BulletScreenTextElement::OnTweenFinished() {
    BulletScreenDisplayer* d = _displayer.get();
    const float delay = d ? d->KillBulletTextDelay() : 0.0f;
    engine::Object::Destroy(sceneObject(), std::isfinite(delay) && delay > 0 ? delay : 0.0f);
}

}  // namespace BF
