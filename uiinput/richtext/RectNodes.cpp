/*
 * Sets up and tears down the nodes that fill a rectangle, and adapts a scene object to the
 * external node interface. Sprites are counted through AddRef and SubRef, so each setter pairs
 * with ReleaseSelf. NodePools hands nodes out again without clearing them, so ReleaseSelf has to
 * wipe what the last use left.
 */
#include "uiinput/richtext/RectNodes.h"

#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"

namespace ZEL {

void RectNode::OnRectRender(RenderCache&, Line*, const engine::Rect&) {}

void RectNode::ReleaseSelf() {
    width = 0;
    height = 0;
}

void SpriteNode::SetSprite(std::shared_ptr<ISprite> s) {
    if (sprite) sprite->SubRef();
    sprite = std::move(s);
    if (sprite) sprite->AddRef();
}

void SpriteNode::ReleaseSelf() {
    RectNode::ReleaseSelf();
    if (sprite) sprite->SubRef();
    sprite.reset();
}

float CartoonNode::getWidth() const {
    // Cut to a whole number: width 24 with space 2.5 gives 26.
    return static_cast<float>(static_cast<int32_t>(width + (cartoon ? cartoon->space : 0.0f)));
}

void CartoonNode::SetCartoon(std::shared_ptr<BF::Cartoon> c, const Config& config) {
    cartoon = std::move(c);
    if (!cartoon) {
        width = height = 0;
        return;
    }
    // A cartoon of height 0 has no ratio: it keeps its own size.
    if (config.defaultFaceHeight > 0 && cartoon->height != 0) {
        height = static_cast<float>(config.defaultFaceHeight);
        // With a face height of 30, a 50 by 20 cartoon has ratio 2 and becomes 60 wide.
        width = static_cast<float>(config.defaultFaceHeight * (cartoon->width / cartoon->height));
    } else {
        width = cartoon->width;
        height = cartoon->height;
    }
}

void CartoonNode::ReleaseSelf() {
    RectNode::ReleaseSelf();
    cartoon.reset();
}

void ExternalNode::ReleaseSelf() {
    RectNode::ReleaseSelf();
    // The member is emptied before OnDestroy runs, so a second release finds nothing to destroy.
    if (auto n = std::move(node)) n->OnDestroy();
}

void RectSpriteNode::SetSprite(std::shared_ptr<ISprite> s) {
    if (sprite) sprite->SubRef();
    sprite = std::move(s);
    if (sprite) sprite->AddRef();
}

void RectSpriteNode::ReleaseSelf() {
    if (sprite) sprite->SubRef();
    sprite.reset();
    rect = engine::Rect();
    color = engine::Color::white();
}

RectTransformNode::RectTransformNode(engine::RectTransform* rect) : rect_(rect) {
    if (!rect) return;
    // Pivot and both anchors sit at the parent's top-left corner, so OnRender can use layout
    // coordinates as the position.
    rect->pivot = engine::Vector2(0, 1);
    rect->anchorMin = engine::Vector2(0, 1);
    rect->anchorMax = engine::Vector2(0, 1);
    rect->sceneObject()->SetActive(true);
}

void RectTransformNode::OnDestroy() {
    if (engine::RectTransform* r = rect_.get()) engine::Object::Destroy(r->sceneObject());
    // After this, OnRender does nothing and width and height return 0.
    rect_.reset();
}

void RectTransformNode::OnRender(const engine::Rect& rect) {
    // Layout y grows downwards and the transform's y upwards, hence the sign.
    if (engine::RectTransform* r = rect_.get()) r->anchoredPosition = engine::Vector2(rect.x, -rect.y);
}

float RectTransformNode::width() const {
    engine::RectTransform* r = rect_.get();
    return r ? r->rect().width : 0.0f;
}

float RectTransformNode::height() const {
    engine::RectTransform* r = rect_.get();
    return r ? r->rect().height : 0.0f;
}

}  // namespace ZEL
