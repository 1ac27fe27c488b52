#pragma once
// One comment of the bullet screen: made out of sight under row 0, it shows
// or hides its box, sets its text, waits 0.2 s for the layout to size it,
// takes a row, and scrolls across (or stands still in the top band) before it
// destroys itself. Main thread only.
#include <string>

#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "engine/tween/Tween.h"
#include "runtime/Routine.h"
#include "ui/effects/BulletScreenData.h"

namespace engine {
class Text;
}

namespace BF {

class BulletScreenDisplayer;

class BulletScreenTextElement : public engine::Behaviour {
public:
    // Null (logged) without a displayer or its template.
    static BulletScreenTextElement* Create(BulletScreenDisplayer* displayer, const std::string& textContent,
                                           bool showBox, ScrollDirection direction);

    void SetBoxView();
    // False (logged) when the comment has no text.
    bool SetText();
    void RecordTextWidthAfterFrame();
    // False (logged) when the row is missing from its band.
    bool SetRowInfo(BulletRowInfo& row);
    void SetTweenStartPosition(const BulletRowInfo& rowInfo);
    void SetTweenEndPosition();
    void StartAction(const BulletRowInfo& rowInfo);
    void StartMove(int32_t index);
    void StartShow();
    void OnTweenFinished();

    float textWidth() const noexcept { return _textWidth; }
    engine::Vector3 startPos() const noexcept { return _startPos; }
    engine::Vector3 endPos() const noexcept { return _endPos; }
    ScrollDirection direction() const noexcept { return _scrollDirection; }

protected:
    void Start() override;

private:
    static rt::Routine Run(engine::Handle<BulletScreenTextElement> self);

    engine::Handle<BulletScreenDisplayer> _displayer;
    std::string _textContent;
    bool _showBox = false;
    ScrollDirection _scrollDirection = ScrollDirection::RightToLeft;
    engine::Handle<engine::Text> _text;
    float _textWidth = 0;
    engine::Vector3 _startPos;
    engine::Vector3 _endPos;
    engine::Tween move_;
};

}  // namespace BF
