#pragma once
// Draw objects: each batch of a rich-text label's runs is drawn by one,
// holding its own mesh, material and texture. On a label that is a scene
// object a draw is a child object of the label ("1", "2", ...) with a
// canvas renderer of its own, stretched over the label so the batch, built
// in the label's space, lands in place; the canvas draws that renderer.
// Off the scene (tests, measurements) a draw keeps the built batch only.
// DrawFactory makes them by kind and keeps freed ones for reuse.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/Object.h"
#include "engine/render/VertexHelper.h"

namespace engine {
class CanvasRenderer;
class Material;
class RectTransform;
class SceneObject;
class Texture2D;
}  // namespace engine

namespace ZEL {

enum class DrawType : int32_t {
    Default = 0,
    Alpha = 1,
    Offset = 2,
    Outline = 3,
    OffsetAndAlpha = 4,
    Cartoon = 5,
    ISprite = 6,
};

class Draw {
public:
    virtual ~Draw() = default;
    virtual DrawType type() const = 0;
    virtual int64_t key() const = 0;
    virtual void key(int64_t value) = 0;
    virtual engine::Material* srcMat() const = 0;
    virtual void srcMat(engine::Material* m) = 0;
    virtual engine::Texture2D* texture() const = 0;
    virtual void texture(engine::Texture2D* t) = 0;
    // The child object's renderer and rectangle; none off the scene.
    virtual engine::CanvasRenderer* canvasRenderer() const { return nullptr; }
    virtual engine::RectTransform* rectTransform() const { return nullptr; }
    // Puts the draw under the label's object: its child object, made when it
    // has none (or it was destroyed), moves there and takes its layer. With
    // no object (a label off the scene) a child object left is destroyed.
    virtual void Attach(engine::SceneObject* parent) { (void)parent; }
    virtual void UpdateSelf(float deltaTime) = 0;
    // Takes a copy of the built batch.
    virtual void FillMesh(const engine::VertexHelper& vh) = 0;
    virtual void UpdateMaterial(engine::Material* material) = 0;
    virtual void Release() = 0;
    virtual void DestroySelf() = 0;
    virtual void OnInit() = 0;
    virtual void OnRenderEnd() = 0;

    std::string name;  // "1", "2", ... in order of making
};

// The static batch: a mesh, a material and a texture.
class DrawObject : public Draw {
public:
    DrawType type() const override { return DrawType::Default; }
    int64_t key() const override { return key_; }
    void key(int64_t value) override { key_ = value; }
    engine::Material* srcMat() const override { return srcMat_; }
    void srcMat(engine::Material* m) override { srcMat_ = m; }
    engine::Texture2D* texture() const override { return m_Texture; }
    void texture(engine::Texture2D* t) override { m_Texture = t; }
    engine::CanvasRenderer* canvasRenderer() const override { return renderer_.get(); }
    engine::RectTransform* rectTransform() const override;
    void Attach(engine::SceneObject* parent) override;
    void UpdateSelf(float) override {}
    void FillMesh(const engine::VertexHelper& vh) override;
    // The material with the draw's texture on the renderer.
    void UpdateMaterial(engine::Material* material) override;
    void Release() override;
    void DestroySelf() override;
    void OnInit() override;
    void OnRenderEnd() override {}

    // The batch last filled (the renderer's on the scene).
    const std::vector<engine::UIVertex>& vertices() const noexcept;
    const std::vector<int32_t>& indices() const noexcept;
    engine::Material* material() const noexcept { return m_Material; }
    bool enabled = false;
    bool destroyed = false;

protected:
    int64_t key_ = 0;
    engine::Material* srcMat_ = nullptr;
    engine::Material* m_Material = nullptr;
    engine::Texture2D* m_Texture = nullptr;
    std::vector<engine::UIVertex> verts_;
    std::vector<int32_t> indices_;
    engine::Handle<engine::SceneObject> object_;
    engine::Handle<engine::CanvasRenderer> renderer_;
};

class DrawFactory {
public:
    using Maker = std::function<std::unique_ptr<Draw>()>;
    static constexpr size_t kKept = 10;

    // A draw of that kind, pooled or new; none (logged) for a kind without a maker.
    static std::unique_ptr<Draw> Create(DrawType type);
    // The same, put under `go` (Draw::Attach) before OnInit runs.
    static std::unique_ptr<Draw> Create(engine::SceneObject* go, DrawType type);
    // Releases the draw and keeps it, or destroys it when kKept are kept already
    // or its kind has no maker.
    static void Free(std::unique_ptr<Draw> draw);
    static void Register(DrawType type, Maker maker);
    static void Unregister(DrawType type);
    static size_t KeptCount(DrawType type);
    // Drops every kept draw (tests).
    static void ClearPools();
    static int64_t destroyedCount;

private:
    struct Kind {
        Maker maker;
        std::vector<std::unique_ptr<Draw>> kept;
    };
    static std::map<int32_t, Kind>& Kinds();
    static int64_t counter_;
};

}  // namespace ZEL
