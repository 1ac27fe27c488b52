#pragma once
// UISamplePanelButton: a button that writes its own label (btnName) into
// every text below it whose object is named "Text". On creation the effect
// ordering graphics below it forget their canvas, so each looks up its
// nearest canvas again when it starts. Main thread only.
#include <string>
#include <vector>

#include "engine/ui/controls/Button.h"

namespace engine {
class Text;
}

namespace BF {

class UISamplePanelButton : public engine::Button {
public:
    std::string btnName;

    void UpdateText();

protected:
    void Awake() override;

private:
    static std::vector<engine::Text*>& Scratch();
};

}  // namespace BF
