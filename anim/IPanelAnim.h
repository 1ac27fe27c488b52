#pragma once
// A panel's open and close animation as the panel sees it. The panel calls
// these in its state changes and hears through the end action given to Init
// when a play reaches its end (jumps report nothing). Implementations: the
// adapter over one animator set (AnimatorSetPanel), the two-section player
// and the hot-code form (ui/panels/). Main thread only.
#include <functional>

namespace BF {

class IPanelAnim {
public:
    virtual ~IPanelAnim() = default;

    // Prepares the animation; onEnd runs whenever a play reaches its end.
    virtual void Init(std::function<void()> onEnd) = 0;
    // Plays from the current point to the fully open end.
    virtual void NowToOpenEnd() = 0;
    // Plays from the current point to the fully closed end.
    virtual void NowToCloseEnd() = 0;
    // Plays the open animation from its start.
    virtual void PlayOpen() = 0;
    // Plays the close animation from its start.
    virtual void PlayClose() = 0;
    // Jumps to the fully open end without playing.
    virtual void SetOpenEndNow() = 0;
    // Jumps to the fully closed end without playing.
    virtual void SetCloseEndNow() = 0;
};

}  // namespace BF
