/*
 * Resets line and jump nodes to their declared defaults and moves the pen: with a width of 200,
 * value 0.5 gives x 100 for Relative and 0.5 for Absolute.
 */
#include "uiinput/richtext/SpaceNodes.h"

namespace ZEL {

void LineNode::ReleaseSelf() {
    font.reset();
    fs = engine::FontStyle::Normal;
    fontSize = 0;
    height = 0;
}

void SetPosNode::AlterX(float& x, float maxWidth) {
    switch (type) {
        case TypePosition::Absolute:
            x = d_value;
            break;
        case TypePosition::Relative:
            x = d_value * maxWidth;
            break;
        case TypePosition::Auto:
            break;
    }
}

void SetPosNode::ReleaseSelf() {
    type = TypePosition::Absolute;
    d_value = 0;
}

}  // namespace ZEL
