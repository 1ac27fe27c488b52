#pragma once
// What a node asks of the label it belongs to. The layout types are
// declared here and defined with the label's layout.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "uiinput/richtext/Config.h"

namespace engine {
class Font;
class Material;
}  // namespace engine
namespace BF {
class Cartoon;
}

namespace ZEL {

class Around;
class RenderCache;
class ElementSegment;
class Draw;

class Owner {
public:
    using DrawCreate = std::function<void(Draw& draw)>;

    virtual ~Owner() = default;
    virtual int minLineHeight() const = 0;
    virtual void minLineHeight(int value) = 0;
    virtual Around* around() = 0;
    virtual RenderCache* renderCache() = 0;
    virtual float GetWordSpacing(engine::Font* font) const = 0;
    virtual Anchor anchor() const = 0;
    virtual void SetRenderDirty() = 0;
    virtual ElementSegment* elementSegment() = 0;
    // The draw of that type and key, made (and passed to onCreate) when new.
    virtual Draw* GetDraw(int32_t type, int64_t key, const DrawCreate& onCreate) = 0;
    virtual engine::Material* material() const = 0;
    virtual LineAlignment lineAlignment() const = 0;
    // The emoticon of a name for this owner's parse: the shared provider's
    // (Tools::GetCartoon) unless the owner has a source of its own.
    virtual std::shared_ptr<BF::Cartoon> GetCartoon(const std::string& name);
};

// The owner when nothing is displayed (the character-limit operations).
class EmptyOwner final : public Owner {
public:
    int minLineHeight() const override { return minLineHeight_; }
    void minLineHeight(int value) override { minLineHeight_ = value; }
    Around* around() override { return nullptr; }
    RenderCache* renderCache() override { return nullptr; }
    float GetWordSpacing(engine::Font*) const override { return 0.0f; }
    Anchor anchor() const override { return Anchor::LowerLeft; }
    void SetRenderDirty() override {}
    ElementSegment* elementSegment() override { return nullptr; }
    Draw* GetDraw(int32_t, int64_t, const DrawCreate&) override { return nullptr; }
    engine::Material* material() const override { return nullptr; }
    LineAlignment lineAlignment() const override { return LineAlignment::Top; }

private:
    int minLineHeight_ = 10;
};

}  // namespace ZEL
