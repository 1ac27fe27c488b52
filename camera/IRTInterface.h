#pragma once
// A render-texture view inside the UI, as a panel sees it: a hidden panel
// ends the views among its active children.
namespace BF {

class IRTInterface {
public:
    virtual ~IRTInterface() = default;
    virtual void EndRT() = 0;
};

}  // namespace BF
