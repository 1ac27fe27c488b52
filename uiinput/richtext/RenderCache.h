#pragma once
// Positioned runs of a laid-out rich text and the batching of them into
// draw objects. Layout coordinates: origin top left, y down; a layout point
// (x, y) lands at the local (x + start.x, height - (y + start.y)).
#include <cstdint>
#include <string>
#include <vector>

#include "engine/math/Rect.h"
#include "engine/math/Vector.h"
#include "engine/render/VertexHelper.h"
#include "uiinput/richtext/Draw.h"

namespace engine {
class Texture2D;
}

namespace ZEL {

class NodeBase;
class TextNode;
class Line;
class Owner;
class ISprite;

class BaseData {
public:
    virtual ~BaseData() = default;
    engine::Rect m_Rect;
    NodeBase* node = nullptr;
    Line* line = nullptr;
    int subMaterial = -1;

    virtual bool isAlignByGeometry() const { return false; }
    virtual void Render(engine::VertexHelper& vh, const engine::Rect& area, engine::Vector2 offset,
                        float pixelsPerUnit) = 0;
    virtual void OnMouseEnter() {}
    virtual void OnMouseLevel() {}
    virtual void OnMouseUp() {}
    virtual std::string ToString() const { return {}; }
    void Release();
    virtual void OnRelease() {}
    // Text runs on the first line: the geometry offset of the whole text.
    virtual bool OnAlignByGeometry(engine::Vector2& offset, float pixelsPerUnit);
    virtual void OnLineYCheck(float) {}
    virtual engine::Vector2 GetStartLeftBottom(float unitsPerPixel) const;
    bool isContain(engine::Vector2 pos) const { return m_Rect.Contains(pos); }

    // Places a layout point of this run as a local point.
    static engine::Vector2 Place(engine::Vector2 p, engine::Vector2 offset, const engine::Rect& area) {
        return {p.x + offset.x, area.height - (p.y + offset.y)};
    }
    int kind = 0;
};

class TextData final : public BaseData {
public:
    std::u16string text;
    bool isAlignByGeometry() const override { return true; }
    void Render(engine::VertexHelper& vh, const engine::Rect& area, engine::Vector2 offset,
                float pixelsPerUnit) override;
    void OnMouseEnter() override;
    void OnMouseLevel() override;
    std::string ToString() const override;
    bool OnAlignByGeometry(engine::Vector2& offset, float pixelsPerUnit) override;
    void OnLineYCheck(float pixelsPerUnit) override;
    engine::Vector2 GetStartLeftBottom(float unitsPerPixel) const override;
    void OnRelease() override { text.clear(); }
};

class SpriteData final : public BaseData {
public:
    ISprite* sprite = nullptr;
    void Render(engine::VertexHelper& vh, const engine::Rect& area, engine::Vector2 offset,
                float pixelsPerUnit) override;
    void OnRelease() override { sprite = nullptr; }
};

// A sprite whose handle has no engine sprite: drawn by its own draw.
class ISpriteData final : public BaseData {
public:
    ISprite* sprite = nullptr;
    // Adds itself to its own draw, which meshes it once its sprite is there.
    void Render(engine::VertexHelper& vh, const engine::Rect& area, engine::Vector2 offset,
                float pixelsPerUnit) override;
    void OnRelease() override { sprite = nullptr; }
};

class CartoonData final : public BaseData {
public:
    // Adds itself to the draw of its emoticon, which steps the frames.
    void Render(engine::VertexHelper& vh, const engine::Rect& area, engine::Vector2 offset,
                float pixelsPerUnit) override;
};

struct Key {
    int subMaterial = -1;
    bool isBlink = false;
    bool isOffset = false;
    engine::Rect offsetRect;
    std::vector<BaseData*>* nodes = nullptr;
    DrawType drawType() const noexcept {
        if (isBlink && isOffset) return DrawType::OffsetAndAlpha;
        if (isBlink) return DrawType::Alpha;
        if (isOffset) return DrawType::Offset;
        return DrawType::Default;
    }
};

class RenderCache {
public:
    explicit RenderCache(Owner* owner) : mOwner(owner) {}
    ~RenderCache() { Release(); }
    RenderCache(const RenderCache&) = delete;
    RenderCache& operator=(const RenderCache&) = delete;

    void cacheText(Line* line, TextNode* node, std::u16string_view text, const engine::Rect& rect);
    void cacheSprite(Line* line, NodeBase* node, ISprite* sprite, const engine::Rect& rect);
    void cacheCartoon(Line* line, NodeBase* node, const engine::Rect& rect);
    void Release();
    bool empty() const noexcept { return DataList.empty(); }

    // Groups the runs into keys (first appearance kept), meshes each key and
    // hands the batch to its draw.
    void Render(engine::VertexHelper& vh, const engine::Rect& area, engine::Vector2 start,
                float pixelsPerUnit);
    void OnCheckLineY(float pixelsPerUnit);
    // The geometry offset of the first line's text (zero when a non-text run comes first).
    engine::Vector2 OnAlignByGeometry(float pixelsPerUnit, float firstLineHeight);
    // The run holding a local point, or none.
    BaseData* Get(engine::Vector2 pos, const engine::Rect& area) const;
    void Get(std::vector<BaseData*>& out, const NodeBase* node) const;

    // Groups `list` into `keys` in order of first appearance (keys' node
    // lists come from a shared pool); returns the number of keys.
    static size_t GroupKeys(const std::vector<BaseData*>& list, std::vector<Key>& keys);
    static void FreeKeys(std::vector<Key>& keys);

    Owner* mOwner;
    std::vector<BaseData*> DataList;
    std::vector<engine::Texture2D*> materials;
    engine::Vector2 DrawOffset;
    static std::vector<Key> s_keys;

private:
    int MaterialIndex(engine::Texture2D* texture);
};

}  // namespace ZEL
