#pragma once
// A state switcher whose state is the current language: on enable it
// clears its start flag (so Start applies nothing of its own) and switches,
// with notification, to the state numbered by the language's index. An
// index without a state is the switcher's own bad-index error.
#include "ui/states/StateRoot.h"

namespace BF {

class LanguageStateRoot : public StateRoot {
protected:
    void OnEnable() override;
};

}  // namespace BF
