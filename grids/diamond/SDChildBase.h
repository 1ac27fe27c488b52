#pragma once
// SDChildBase: the shared base of placement children. It keeps three stamps
// (parts): place into the grid's live placement layer, find into its walking
// layer, find2 into its wall layer, always handled in that order. A stamp is
// applied only while its use flag (ByteBool) reads true and there is a
// current grid with that layer; every change (new grid, new cell, a veto
// change, removal) first takes the applied stamp back through the restore
// hook, then applies it again. A find or find2 stamp applied this way marks
// the grid's path-finding copy dirty (walkable 1, wall 2).
#include <cstdint>
#include <functional>

#include "engine/objects/Object.h"
#include "grids/diamond/ISDChild.h"

namespace BF {

class SDChildBase : public ISDChild {
public:
    // One stamp.
    class Part {
    public:
        SDChildBase* sd = nullptr;
        bool isSet = false;
        ByteBool isUsed;
        std::function<rt::Ref<IDiamondGrid>()> onGet;
        std::function<void(IDiamondGrid&)> onSet;
        std::function<void(IDiamondGrid&)> onRestore;
        std::function<void()> setDirty;  // may be empty

        Part() = default;
        Part(const Part&) = delete;
        Part& operator=(const Part&) = delete;

        // When applied: the restore hook with the target layer; not applied afterwards.
        void Restore();
        // Restore, and mark the path data dirty when a stamp was taken back.
        void TakeBack();
        // Restore, then apply again when allowed (and mark the path data
        // dirty); a stamp taken back and not applied again marks it too.
        void SetDirty();
        // Applies into layer when allowed, with no restore and no dirty mark.
        void ResetNow(IDiamondGrid* layer);
        void OnValueChange(bool value);
        rt::Ref<IDiamondGrid> grid() const { return onGet ? onGet() : rt::Ref<IDiamondGrid>(); }

    private:
        // Inside onSet: a veto the hook sets leaves the dirty mark to this call.
        bool applying_ = false;
    };

    explicit SDChildBase(int64_t oid);
    ~SDChildBase() override = default;

    int64_t oid() const override { return oid_; }
    SceneDiamond* current() const override;
    void SetSceneDiamond(SceneDiamond* sd, int32_t wx, int32_t wy) override;
    IBuildParent* root() const override { return root_; }
    void root(IBuildParent* value) override { root_ = value; }
    engine::Vector2Int worldPosition() const override { return worldPosition_; }
    void worldPosition(engine::Vector2Int value) override;
    void GetWorldPosition(int32_t& x, int32_t& y) const override {
        x = worldPosition_.x;
        y = worldPosition_.y;
    }
    ByteBool& isUsedPlace() override { return placePart.isUsed; }
    void ResetPlaceNow() override;
    bool GetPlace(int32_t x, int32_t y) const override;
    rt::Ref<IDiamondGrid> placeGrid() const override;
    ByteBool& isUsedFind() override { return findPart.isUsed; }
    void ResetFindNow() override;
    void BeginSetFind(const std::function<void(IDiamondGrid&)>& fun) override;
    ByteBool& isUsedFind2() override { return findPart2.isUsed; }
    void ResetFind2Now() override;
    void BeginSetFind2(const std::function<void(IDiamondGrid&)>& fun) override;
    // Restores the three stamps (marking the path data dirty for a walking
    // or wall stamp), unregisters from the grid and detaches (current()
    // becomes none, so adding the child again stamps it); false without a
    // grid (or when the grid did not know the child).
    bool Remove() override;
    // Detaches without taking the stamps back: the parts forget them (they
    // stay in the layers until the grid's next whole-layer reset) and
    // current() becomes none. No hook runs.
    void Detach();

    rt::Ref<IDiamondGrid> findGrid() const;
    rt::Ref<IDiamondGrid> find2Grid() const;

    Part placePart, findPart, findPart2;

protected:
    virtual void OnSetSceneDiamond() = 0;
    virtual void OnWorldPositionChange() = 0;
    virtual void OnSetPlace(IDiamondGrid& place) = 0;
    virtual void OnRestorePlace(IDiamondGrid& place) = 0;
    virtual void OnSetFind(IDiamondGrid& find) = 0;
    virtual void OnRestoreFind(IDiamondGrid& find) = 0;
    virtual void OnSetFind2(IDiamondGrid& find2) = 0;
    virtual void OnRestoreFind2(IDiamondGrid& find2) = 0;

    // Marks the current grid's path-finding copy dirty; nothing without a
    // grid or before the grid's path finding is set up.
    void MarkPathDirty(int32_t flags) const;

    int64_t oid_ = 0;
    engine::Handle<SceneDiamond> current_;
    IBuildParent* root_ = nullptr;
    engine::Vector2Int worldPosition_;
};

}  // namespace BF
