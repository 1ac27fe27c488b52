/*
 * Runs the two bands of a bullet screen, one scrolling and one still: it builds their rows and
 * picks the row for a new comment. OnShowEnable has to run before comments are added, since it
 * measures the scrolling band and fills the slot lists that the row choice reads. AddBullet
 * creates a text element, which measures itself in row 0 and then calls back GetRowRoot or
 * GetTopRowRoot. Both go through Take, which records the comment in its slot so that the next
 * choice sees it. For the scrolling band, ahead_ mirrors the slots with the waiting times partly
 * worked out.
 */
#include "ui/effects/BulletScreenDisplayer.h"

#include <bit>
#include <string>

#include "core/log/Log.h"
#include "core/timers/TimeReal.h"
#include "engine/math/Random.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/ui/layout/LayoutGroup.h"
#include "runtime/Format.h"
#include "ui/effects/BulletScreenTextElement.h"

namespace BF {

namespace {
// The name is also the key for finding a row again: BuildRows, GetTempRoot and Take have to agree
// on it.
std::string RowName(int32_t i) {
    return rt::Format("row_{0}", i);
}
// Row counts come from scene data: bounded before anything is made.
constexpr int32_t kMaxRows = 256;
}  // namespace

BulletScreenDisplayerInfo::BulletScreenDisplayerInfo(engine::Transform* owner,
                                                     engine::SceneObject* textPrefab,
                                                     engine::GridLayoutGroup* screenRoot,
                                                     int32_t totalRowCount, float rowHeight,
                                                     std::string textBoxNodeName)
    : Owner(owner),
      TextPrefab(textPrefab),
      ScreenRoot(screenRoot),
      TotalRowCount(totalRowCount),
      RowHeight(rowHeight),
      TextBoxNodeName(std::move(textBoxNodeName)) {}

BulletScreenDisplayer* BulletScreenDisplayer::Create(const BulletScreenDisplayerInfo& displayerInfo) {
    engine::Transform* owner = displayerInfo.Owner.get();
    if (!owner) {
        Log::Error("BulletScreenDisplayer.Create: no owner");
        return nullptr;
    }
    BulletScreenDisplayer* d = owner->sceneObject()->AddComponent<BulletScreenDisplayer>();
    // The settings are copied, so later changes to the caller's struct do not reach the displayer;
    // change them through info().
    d->_info = displayerInfo;
    return d;
}

engine::Transform* BulletScreenDisplayer::ScreenRoot() const {
    engine::GridLayoutGroup* g = _info.ScreenRoot.get();
    return g ? g->transform() : nullptr;
}
engine::Transform* BulletScreenDisplayer::TopScreenRoot() const {
    engine::GridLayoutGroup* g = _info.TopScreenRoot.get();
    return g ? g->transform() : nullptr;
}

// Running it again gives both bands new, empty rows and forgets the earlier send times.
void BulletScreenDisplayer::OnShowEnable() {
    SetScrollScreen();
    SetTopScrollScreen();
    InitRow();
    InitTopRow();
}

void BulletScreenDisplayer::LayBand(engine::GridLayoutGroup* band, float rowHeight) {
    band->childAlignment(engine::TextAnchor::MiddleCenter);
    band->cellSize({100, rowHeight});
}

void BulletScreenDisplayer::SetScrollScreen() {
    engine::GridLayoutGroup* band = _info.ScreenRoot.get();
    if (!band) {
        Log::Error("BulletScreenDisplayer: no scrolling band");
        return;
    }
    LayBand(band, _info.RowHeight);
    auto* r = dynamic_cast<engine::RectTransform*>(band->transform());
    // The width is measured here alone. If the band is resized later, the row choice and the
    // comments' paths use the old width until this runs again.
    _bulletScreenWidth = r ? r->rect().width : 0.0f;
}

void BulletScreenDisplayer::SetTopScrollScreen() {
    engine::GridLayoutGroup* band = _info.TopScreenRoot.get();
    if (!band) {
        Log::Error("BulletScreenDisplayer: no still band");
        return;
    }
    LayBand(band, _info.RowHeight);
}

// Clamps the count (-1 becomes 0, 300 becomes 256) and resets slots and rows to that size even
// without a band. Rows then has null handles, which Take tries to fill by name.
void BulletScreenDisplayer::BuildRows(engine::Transform* band,
                                      std::vector<std::optional<BulletTextInfo>>& slots, Rows& rows,
                                      int32_t count) {
    if (count < 0 || count > kMaxRows) {
        Log::Error("BulletScreenDisplayer: a row count of {0} is out of range (0 to {1})", count, kMaxRows);
        count = count < 0 ? 0 : kMaxRows;
    }
    slots.assign(size_t(count), std::nullopt);
    rows.assign(size_t(count), nullptr);
    if (!band) return;
    DestroyAllChildren(band);
    for (int32_t i = 0; i < count; ++i) {
        engine::SceneObject* row = engine::SceneObject::CreateUI(RowName(i));
        row->transform()->SetParent(band, false);
        rows[size_t(i)] = row->transform();
    }
}

void BulletScreenDisplayer::InitRow() {
    BuildRows(ScreenRoot(), _currBulletTextInfoList, rows_, _info.TotalRowCount);
    // Without this, ahead_ would still show the old comments as busy although the slots were just
    // emptied, as its size may be unchanged.
    aheadMade_ = false;  // the rows are empty again
}
void BulletScreenDisplayer::InitTopRow() {
    BuildRows(TopScreenRoot(), _currTopBulletTextInfoList, topRows_, _info.TotalRowCount);
}

void BulletScreenDisplayer::AddBullet(const BulletScreenData& data) {
    BulletScreenTextElement::Create(this, data.content, data.showBox, data.direction);
}

engine::Transform* BulletScreenDisplayer::GetTempRoot() const {
    // Row 0 serves as the measuring place for still comments too, so with a row count of 0 no
    // comment of either kind can be created.
    engine::Transform* band = ScreenRoot();
    return band ? band->Find(RowName(0)) : nullptr;
}

// Takes a comment of width w to cover W + w in D seconds. A narrower, slower newcomer waits until
// the earlier one has moved its own length plus the gap; otherwise the newcomer may reach the far
// edge only once the earlier one is out by the gap. With W = 1000, D = 8, M = 20 and L = 200, N =
// 100 waits 220 / 150 = 1.47 s, while N = 600 waits 1220 / 150 - 1000 / 200 = 3.13 s. MakeAhead
// and Take hold the same formula in pieces, so change them together.
float BulletScreenDisplayer::GetAheadTime(float L, float N) const {
    const float W = _bulletScreenWidth, D = _info.ScrollDuration, M = _info.MinInterval;
    if (L > N) return (M + L) / ((W + L) / D);
    return (W + L + M) / ((W + L) / D) - W / ((W + N) / D);
}

void BulletScreenDisplayer::MakeAhead(RowAhead& r) {
    // Comments are often of one width: the parts of the last width made are
    // kept (they are cleared with the settings they were made with).
    const uint32_t l = std::bit_cast<uint32_t>(r.L);
    // Widths are compared as bits, so even a NaN matches itself and is not worked out again.
    if (!lastMade_ || l != lastL_) {
        const float W = _bulletScreenWidth, D = _info.ScrollDuration, M = _info.MinInterval, L = r.L;
        lastWider_ = (M + L) / ((W + L) / D);
        lastRest_ = (W + L + M) / ((W + L) / D);
        lastL_ = l, lastMade_ = true;
    }
    r.wider = lastWider_, r.rest = lastRest_;
}

// Stamps the comment with the current time, picks a row and stores the comment in that slot. The
// slot is taken even when the row's transform cannot be found, in which case the returned root is
// null.
BulletRowInfo BulletScreenDisplayer::Take(std::vector<std::optional<BulletTextInfo>>& slots, Rows& rows,
                                          const engine::Handle<engine::GridLayoutGroup>& bandGroup,
                                          BulletTextInfo& info, bool still) {
    info.SendTime = TimeReal::realtimeSinceStartup();
    BulletRowInfo result;
    if (slots.empty()) {
        Log::Error("BulletScreenDisplayer: the band has no rows");
        return result;
    }
    int32_t chosen = -1;
    if (still) {
        for (size_t i = 0; i < slots.size() && chosen < 0; ++i) {
            const std::optional<BulletTextInfo>& s = slots[i];
            // The first row that is empty or whose comment has outlived ShowTime wins. At a
            // ShowTime of 2, a comment sent at 10 s frees its row just after 12 s.
            if (!s || info.SendTime - s->SendTime > _info.ShowTime) chosen = int32_t(i);
        }
    } else {
        // GetAheadTime's terms, each in the same float steps as there.
        const float W = _bulletScreenWidth, D = _info.ScrollDuration, M = _info.MinInterval,
                    N = info.TextWidth;
        const uint32_t w = std::bit_cast<uint32_t>(W), d = std::bit_cast<uint32_t>(D),
                       m = std::bit_cast<uint32_t>(M);
        // A changed width, duration or gap makes all stored waiting times stale, so they are
        // rebuilt from the slots. The settings can change at any time through info(), hence the
        // check on each choice.
        if (ahead_.size() != slots.size() || !aheadMade_ || w != aheadW_ || d != aheadD_ || m != aheadM_) {
            aheadW_ = w, aheadD_ = d, aheadM_ = m, aheadMade_ = true;
            // The parts kept by MakeAhead were made with the old settings and must not be reused
            // for the rebuild.
            lastMade_ = false;
            ahead_.assign(slots.size(), RowAhead{});
            for (size_t i = 0; i < slots.size(); ++i) {
                if (!slots[i]) continue;
                RowAhead& r = ahead_[i];
                r.busy = true, r.send = slots[i]->SendTime, r.L = slots[i]->TextWidth;
                MakeAhead(r);
            }
        }
        const float now = info.SendTime;
        const RowAhead* row = ahead_.data();
        for (size_t i = 0, n = ahead_.size(); i < n; ++i) {
            const RowAhead& r = row[i];
            if (!r.busy) {
                chosen = int32_t(i);
                break;
            }
            float aheadTime;
            if (r.L > N) {
                aheadTime = r.wider;
            } else {
                const uint32_t nb = std::bit_cast<uint32_t>(N);
                // Worked out at most once per choice, and only when a busy row with a comment no
                // wider than the new one is reached. The gap is not part of the key because this
                // term does not use it.
                if (!newMade_ || nb != newN_ || w != newW_ || d != newD_) {
                    newN_ = nb, newW_ = w, newD_ = d, newMade_ = true;
                    newPart_ = W / ((W + N) / D);
                }
                aheadTime = r.rest - newPart_;
            }
            // A NaN waiting time, as from a zero band width with zero text width, fails this test,
            // so the row counts as taken.
            if (now - r.send >= aheadTime) {
                chosen = int32_t(i);
                break;
            }
        }
    }
    // With no row free, the comment is still shown, in a random row where it may overlap. The
    // upper bound has to be exclusive, as the result indexes slots.
    if (chosen < 0) chosen = engine::Random::Range(0, int32_t(slots.size()));
    slots[size_t(chosen)] = info;
    if (!still) {
        // Keeps ahead_ in step with the slot just written; the still band has no such mirror.
        RowAhead& r = ahead_[size_t(chosen)];
        r.busy = true, r.send = info.SendTime, r.L = info.TextWidth;
        MakeAhead(r);
    }
    result.rowIndex = chosen;
    engine::Handle<engine::Transform>& cached = rows[size_t(chosen)];
    engine::Transform* row = cached.get();
    if (!row) {  // found by its name once, and again when it was destroyed
        engine::GridLayoutGroup* band = bandGroup.get();
        cached = row = band ? band->transform()->Find(RowName(chosen)) : nullptr;
    }
    result.root = row;
    if (!row) Log::Error("BulletScreenDisplayer: {0} is missing from its band", RowName(chosen));
    return result;
}

BulletRowInfo BulletScreenDisplayer::GetRowRoot(BulletTextInfo& newTextInfo) {
    return Take(_currBulletTextInfoList, rows_, _info.ScreenRoot, newTextInfo, false);
}

BulletRowInfo BulletScreenDisplayer::GetTopRowRoot(BulletTextInfo& newTextInfo) {
    return Take(_currTopBulletTextInfoList, topRows_, _info.TopScreenRoot, newTextInfo, true);
}

void BulletScreenDisplayer::DestroyAllChildren(engine::Transform* parent) {
    if (!parent) return;
    // Goes from the last child down because taking a child off its parent shortens the list.
    for (int i = parent->childCount(); i-- > 0;) {
        engine::Transform* c = parent->GetChild(i);
        // Off the band at once, so that new rows of the same name are found.
        c->SetParent(nullptr, false);
        engine::Object::Destroy(c->sceneObject());
    }
}

}  // namespace BF
