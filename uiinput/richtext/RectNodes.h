#pragma once
// Rectangle nodes: sprites, emoticons, externally supplied objects, and the
// absolutely placed sprite that text flows around.
#include <memory>

#include "anim/Cartoon.h"
#include "resources/assets/ZELTools.h"
#include "uiinput/richtext/ExternalNode.h"
#include "uiinput/richtext/NodeBase.h"

namespace ZEL {

class RectNode : public NodeBase {
public:
    float width = 0;
    float height = 0;
    float getWidth() const override { return width; }
    float getHeight() const override { return height; }
    virtual void OnRectRender(RenderCache& cache, Line* line, const engine::Rect& rect);
    void render(float maxWidth, RenderCache& cache, float& x, int& yline, std::vector<Line*>& lines,
                float offsetX, float offsetY) override;
    void ReleaseSelf() override;
};

class SpriteNode final : public RectNode {
public:
    std::shared_ptr<ISprite> sprite;
    // Keeps the sprite with a counted reference, dropped on release.
    void SetSprite(std::shared_ptr<ISprite> s);
    void ReleaseSelf() override;
    void OnRectRender(RenderCache& cache, Line* line, const engine::Rect& rect) override;
};

class CartoonNode final : public RectNode {
public:
    std::shared_ptr<BF::Cartoon> cartoon;
    float getWidth() const override;
    // With a face height the height is that and the width keeps the
    // emoticon's ratio (whole-number division); else the emoticon's size.
    void SetCartoon(std::shared_ptr<BF::Cartoon> c, const Config& config);
    void OnRectRender(RenderCache& cache, Line* line, const engine::Rect& rect) override;
    void ReleaseSelf() override;
};

class ExternalNode final : public RectNode {
public:
    std::shared_ptr<IExternalNode> node;
    float getWidth() const override { return node ? node->width() : 0.0f; }
    float getHeight() const override { return node ? node->height() : 0.0f; }
    void OnRectRender(RenderCache& cache, Line* line, const engine::Rect& rect) override;
    // Tells the inner node it goes.
    void ReleaseSelf() override;
};

class RectSpriteNode final : public NodeBase {
public:
    engine::Rect rect;
    std::shared_ptr<ISprite> sprite;
    engine::Color color = engine::Color::white();
    float getWidth() const override { return rect.width; }
    float getHeight() const override { return rect.height; }
    void SetSprite(std::shared_ptr<ISprite> s);
    void ReleaseSelf() override;
    // An obstacle: it takes no place in the lines and draws at its own rectangle.
    void fill(engine::Vector2&, std::vector<Line*>&, float, float) override {}
    void render(float maxWidth, RenderCache& cache, float& x, int& yline, std::vector<Line*>& lines,
                float offsetX, float offsetY) override;
};

}  // namespace ZEL
