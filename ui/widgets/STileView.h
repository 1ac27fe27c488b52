#pragma once
// STileView: the framework's tile form of CustomLV (list type 2, fixed-size
// tiles). Main thread only.
#include "ui/widgets/CustomLV.h"

namespace BF {

template <class TComponent, class TItem>
class STileView : public CustomLV<TComponent, TItem> {
public:
    // Once: the tile type, then the list's own initialisation.
    void Init() override {
        if (isTileViewCustomInited) return;
        isTileViewCustomInited = true;
        this->listType = engine::VirtualListViewBase::ListType::TileFixed;
        CustomLV<TComponent, TItem>::Init();
    }
    void SetScrollUpdate() { this->UpdateView(true); }

private:
    bool isTileViewCustomInited = false;
};

}  // namespace BF
