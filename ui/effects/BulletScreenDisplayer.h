#pragma once
// The bands of the bullet screen: a scrolling band and a still band of
// TotalRowCount rows each ("row_{0}"), and the row choice that keeps a new
// comment from catching up with the one ahead of it. Main thread only.
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/objects/Component.h"
#include "ui/effects/BulletScreenData.h"

namespace BF {

class BulletScreenDisplayer : public engine::Behaviour {
public:
    // Adds a displayer with these settings to the owner's object; null
    // (logged) without an owner.
    static BulletScreenDisplayer* Create(const BulletScreenDisplayerInfo& displayerInfo);

    bool Enable = false;

    // Lays out both bands and builds their rows.
    void OnShowEnable();
    void SetScrollScreen();
    void SetTopScrollScreen();
    void InitRow();
    void InitTopRow();
    void AddBullet(const BulletScreenData& data);
    // The scrolling band's row 0, where new comments are measured.
    engine::Transform* GetTempRoot() const;
    // The row for a new comment (its SendTime set to now); a row missing
    // from its band gives a null root (logged).
    BulletRowInfo GetRowRoot(BulletTextInfo& newTextInfo);
    BulletRowInfo GetTopRowRoot(BulletTextInfo& newTextInfo);
    // How long after the earlier comment (width L) a new one (width N) may
    // take the same row; computed in float.
    float GetAheadTime(float lastBulletTextWidth, float newCameBulletTextWidth) const;
    static void DestroyAllChildren(engine::Transform* parent);

    const BulletScreenDisplayerInfo& info() const noexcept { return _info; }
    BulletScreenDisplayerInfo& info() noexcept { return _info; }
    float ScrollDuration() const { return _info.ScrollDuration; }
    float BulletScreenWidth() const { return _bulletScreenWidth; }
    engine::SceneObject* TextElementPrefab() const { return _info.TextPrefab.get(); }
    const std::string& TextBoxNodeName() const { return _info.TextBoxNodeName; }
    float KillBulletTextDelay() const { return _info.KillBulletTextDelay; }
    engine::Transform* ScreenRoot() const;
    engine::Transform* TopScreenRoot() const;
    float MinInterval() const { return _info.MinInterval; }
    float ShowTime() const { return _info.ShowTime; }
    const std::vector<std::optional<BulletTextInfo>>& rows() const noexcept {
        return _currBulletTextInfoList;
    }

private:
    static void LayBand(engine::GridLayoutGroup* band, float rowHeight);
    using Rows = std::vector<engine::Handle<engine::Transform>>;
    static void BuildRows(engine::Transform* band, std::vector<std::optional<BulletTextInfo>>& slots,
                          Rows& rows, int32_t count);
    BulletRowInfo Take(std::vector<std::optional<BulletTextInfo>>& slots, Rows& rows,
                       const engine::Handle<engine::GridLayoutGroup>& bandGroup, BulletTextInfo& info,
                       bool still);

    std::vector<std::optional<BulletTextInfo>> _currBulletTextInfoList;
    std::vector<std::optional<BulletTextInfo>> _currTopBulletTextInfoList;
    // The rows as built, so that a choice needs no search by name; a row
    // destroyed since is looked up by its name again.
    Rows rows_, topRows_;
    // Per row of the scrolling band, side by side: whether it holds a comment,
    // that comment's send time and width, and the parts of GetAheadTime that
    // depend on it alone, made when the row is taken with the band width,
    // duration and gap below (as bits; any change makes them all again).
    struct RowAhead {
        float send = 0, L = 0;
        float wider = 0;  // L > N: the whole ahead time
        float rest = 0;   // otherwise: the ahead time plus the new comment's part
        bool busy = false;
    };
    void MakeAhead(RowAhead& r);
    std::vector<RowAhead> ahead_;
    uint32_t aheadW_ = 0, aheadD_ = 0, aheadM_ = 0;
    bool aheadMade_ = false;
    // The parts made last, for the width L (bits).
    uint32_t lastL_ = 0;
    bool lastMade_ = false;
    float lastWider_ = 0, lastRest_ = 0;
    // The new comment's part W / ((W + N) / D) for the last N, W and D (bits).
    uint32_t newN_ = 0, newW_ = 0, newD_ = 0;
    bool newMade_ = false;
    float newPart_ = 0;
    BulletScreenDisplayerInfo _info;
    float _bulletScreenWidth = 0;
};

}  // namespace BF
