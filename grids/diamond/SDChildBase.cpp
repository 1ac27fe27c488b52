/*
 * Keeps a child's cells stamped into up to three layers of the grid it sits in: place, find and
 * find2. Each layer has a Part whose isSet flag records whether its cells are in now; a change of
 * grid, position or use gives the old cells back before new ones are set. Changes to the two find
 * layers also mark the path data dirty, AStar for find and Wall for find2.
 */
#include "grids/diamond/SDChildBase.h"

#include "grids/diamond/SceneDiamond.h"

namespace BF {

void SDChildBase::Part::Restore() {
    // The flag drops before the callback runs, so a nested Restore does nothing and cells are
    // given back once per stamp.
    if (!isSet) return;
    isSet = false;
    // A grid that is gone has nothing to restore into.
    if (rt::Ref<IDiamondGrid> layer = grid()) onRestore(*layer);
}

void SDChildBase::Part::TakeBack() {
    const bool was = isSet;
    Restore();
    if (was && setDirty) setDirty();
}

void SDChildBase::Part::SetDirty() {
    // Remembered because Restore clears isSet. With isSet true and isUsed just switched off, the
    // cells go back, was is true, and setDirty runs once before the early return.
    const bool was = isSet;
    Restore();
    if (!isUsed.boolValue() || !sd->current()) {
        // Cells given back and not taken again: the searches must see them,
        // unless an enclosing SetDirty, applying now, marks them anyway.
        if (was && !applying_ && setDirty) setDirty();
        return;
    }
    rt::Ref<IDiamondGrid> layer = grid();
    if (!layer) return;
    isSet = true;
    // Puts the earlier value back rather than false, so a nested SetDirty from onSet leaves the
    // outer call's mark standing.
    struct Applying {
        bool& flag;
        const bool before;
        explicit Applying(bool& f) : flag(f), before(f) { flag = true; }
        ~Applying() { flag = before; }
    } applying(applying_);
    onSet(*layer);
    if (setDirty) setDirty();
}

// Stamps straight into the layer, with no Restore first and no setDirty after, unlike SetDirty.
void SDChildBase::Part::ResetNow(IDiamondGrid* layer) {
    if (isUsed.boolValue() && layer) {
        isSet = true;
        onSet(*layer);
    } else {
        isSet = false;
    }
}

void SDChildBase::Part::OnValueChange(bool) {
    SetDirty();
}

// The callbacks capture this and the parts' addresses, so the object must stay where it was built.
// placePart gets no setDirty here, hence the null checks before calling it.
SDChildBase::SDChildBase(int64_t oid) : oid_(oid) {
    Part* parts[] = {&placePart, &findPart, &findPart2};
    for (Part* p : parts) {
        p->sd = this;
        p->isUsed.onValueChange = [p](bool v) { p->OnValueChange(v); };
    }
    placePart.onGet = [this] { return placeGrid(); };
    placePart.onSet = [this](IDiamondGrid& g) { OnSetPlace(g); };
    placePart.onRestore = [this](IDiamondGrid& g) { OnRestorePlace(g); };
    findPart.onGet = [this] { return findGrid(); };
    findPart.onSet = [this](IDiamondGrid& g) { OnSetFind(g); };
    findPart.onRestore = [this](IDiamondGrid& g) { OnRestoreFind(g); };
    findPart.setDirty = [this] { MarkPathDirty(IAStartFindTask::AStar); };
    findPart2.onGet = [this] { return find2Grid(); };
    findPart2.onSet = [this](IDiamondGrid& g) { OnSetFind2(g); };
    findPart2.onRestore = [this](IDiamondGrid& g) { OnRestoreFind2(g); };
    findPart2.setDirty = [this] { MarkPathDirty(IAStartFindTask::Wall); };
}

SceneDiamond* SDChildBase::current() const {
    return current_.get();
}

void SDChildBase::SetSceneDiamond(SceneDiamond* sd, int32_t wx, int32_t wy) {
    // The same grid returns here, so wx and wy are then ignored.
    if (sd == current_.get()) return;
    // Taken back in the old grid, whose path data learns of it.
    placePart.Restore();
    findPart.TakeBack();
    findPart2.TakeBack();
    worldPosition_ = {wx, wy};
    current_ = sd;
    OnSetSceneDiamond();
    OnWorldPositionChange();
    placePart.SetDirty();
    findPart.SetDirty();
    findPart2.SetDirty();
}

void SDChildBase::worldPosition(engine::Vector2Int value) {
    if (value == worldPosition_) return;
    // Already the new position when SetDirty restores, so onRestore cannot work out the old cells
    // from it.
    worldPosition_ = value;
    OnWorldPositionChange();
    placePart.SetDirty();
    findPart.SetDirty();
    findPart2.SetDirty();
}

void SDChildBase::ResetPlaceNow() {
    placePart.ResetNow(placeGrid().get());
}
void SDChildBase::ResetFindNow() {
    findPart.ResetNow(findGrid().get());
}
void SDChildBase::ResetFind2Now() {
    findPart2.ResetNow(find2Grid().get());
}

bool SDChildBase::GetPlace(int32_t x, int32_t y) const {
    rt::Ref<IDiamondGrid> g = placeGrid();
    return g && g->Get(x, y);
}

rt::Ref<IDiamondGrid> SDChildBase::placeGrid() const {
    SceneDiamond* sd = current_.get();
    return sd ? sd->currentPlace() : rt::Ref<IDiamondGrid>();
}
rt::Ref<IDiamondGrid> SDChildBase::findGrid() const {
    SceneDiamond* sd = current_.get();
    return sd ? sd->findGrid() : rt::Ref<IDiamondGrid>();
}
rt::Ref<IDiamondGrid> SDChildBase::find2Grid() const {
    SceneDiamond* sd = current_.get();
    return sd ? sd->find2Grid() : rt::Ref<IDiamondGrid>();
}

void SDChildBase::BeginSetFind(const std::function<void(IDiamondGrid&)>& fun) {
    if (rt::Ref<IDiamondGrid> g = findGrid()) fun(*g);
    MarkPathDirty(IAStartFindTask::AStar);
}

void SDChildBase::BeginSetFind2(const std::function<void(IDiamondGrid&)>& fun) {
    if (rt::Ref<IDiamondGrid> g = find2Grid()) fun(*g);
    MarkPathDirty(IAStartFindTask::Wall);
}

// Cells go back while current_ is still set, because the parts reach their layers through it.
bool SDChildBase::Remove() {
    SceneDiamond* sd = current_.get();
    if (!sd) return false;
    placePart.Restore();
    findPart.TakeBack();
    findPart2.TakeBack();
    // Detached whatever the grid answers: a child that kept its grid would
    // be neither placed nor stamped when added to it again.
    current_ = nullptr;
    return sd->RemoveChild(*this);
}

// Forgets the stamps without giving any cells back: no onRestore runs and no path data is marked.
void SDChildBase::Detach() {
    placePart.isSet = false;
    findPart.isSet = false;
    findPart2.isSet = false;
    current_ = nullptr;
}

void SDChildBase::MarkPathDirty(int32_t flags) const {
    SceneDiamond* sd = current_.get();
    if (sd && sd->startFindTask) sd->startFindTask->SetDataDirty(flags);
}

}  // namespace BF
