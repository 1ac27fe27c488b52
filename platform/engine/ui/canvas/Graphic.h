#pragma once
// UI graphics: things a canvas draws.
//
// A graphic on an object under a canvas registers with its nearest canvas
// while active and enabled. Changes mark it dirty (vertices, material,
// layout); a dirty graphic is rebuilt once in the next canvas update:
//   vertices: OnPopulateMesh fills a VertexHelper, the mesh modifiers of the
//             object change it in component order, the canvas renderer keeps it;
//   material: the canvas renderer takes materialForRendering (the material
//             passed through the material modifiers in component order) and
//             mainTexture.
// Registered callbacks run when the matching dirty flag is raised.
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "engine/objects/Object.h"
#include "engine/render/GraphicTexture.h"
#include "engine/render/VertexHelper.h"
#include "engine/ui/canvas/CanvasUpdate.h"

namespace engine {

class Camera;
class Canvas;
class CanvasRenderer;
class Material;
class RectTransform;
class Texture;

// Components that change a graphic's mesh, in component order.
class IMeshModifier {
public:
    virtual ~IMeshModifier() = default;
    virtual void ModifyMesh(VertexHelper& vh) = 0;
};

// Components that change the material a graphic renders with.
class IMaterialModifier {
public:
    virtual ~IMaterialModifier() = default;
    virtual Material* GetModifiedMaterial(Material* baseMaterial) = 0;
};

// Components that can refuse a pointer hit on their object's graphics.
class ICanvasRaycastFilter {
public:
    virtual ~ICanvasRaycastFilter() = default;
    virtual bool IsRaycastLocationValid(Vector2 screenPoint, const Camera* eventCamera) = 0;
};

class Graphic : public Behaviour, public ICanvasElement, public IGraphicTexture {
public:
    // The UI's default material ("UI/Default"), made once per world.
    static Material* defaultGraphicMaterial();
    // The UI's default material for sprites whose alpha is a texture of its
    // own ("UI/Default Split Alpha"), made once per world.
    static Material* defaultSplitAlphaMaterial();

    Color color() const noexcept { return m_Color; }
    void color(Color c);
    bool raycastTarget() const noexcept { return m_RaycastTarget; }
    void raycastTarget(bool v);

    // The material set on the graphic, else defaultMaterial().
    Material* material() const;
    void material(Material* m);
    virtual Material* defaultMaterial() const { return defaultGraphicMaterial(); }
    // material() through the object's material modifiers in component order.
    virtual Material* materialForRendering() const;
    // The texture drawn: the white texture by default.
    Texture* mainTexture() const override;

    // Draw position in the sorting canvas's order; -1 when not drawn.
    int32_t depth() const;
    Canvas* canvas() const;
    CanvasRenderer* canvasRenderer() const;
    RectTransform* rectTransform() const;

    virtual void SetAllDirty();
    virtual void SetLayoutDirty();
    virtual void SetVerticesDirty();
    virtual void SetMaterialDirty();
    bool verticesDirty() const noexcept { return m_VertsDirty; }
    bool materialDirty() const noexcept { return m_MaterialDirty; }

    // Callbacks raised by the dirty marks; an id for removal.
    using DirtyCallback = std::function<void()>;
    uint32_t RegisterDirtyLayoutCallback(DirtyCallback cb);
    uint32_t RegisterDirtyVerticesCallback(DirtyCallback cb);
    uint32_t RegisterDirtyMaterialCallback(DirtyCallback cb);
    void UnregisterDirtyCallback(uint32_t id);

    void Rebuild(CanvasUpdate update) override;
    Transform* elementTransform() const override { return transform(); }
    bool IsDestroyed() const override { return !engine::IsAlive(this); }

    // The rectangle snapped to pixels of its canvas (overlay and camera
    // canvases with pixel-perfect on); the plain rect otherwise.
    Rect GetPixelAdjustedRect() const;
    Vector2 PixelAdjustPoint(Vector2 point) const;
    // Whether the point hits this graphic: its own and its parents'
    // raycast filters agree (up to a canvas group that ignores parents).
    virtual bool Raycast(Vector2 screenPoint, const Camera* eventCamera);
    virtual void SetNativeSize() {}

    // Builds the mesh now (as the rebuild does) into `vh`.
    void BuildMesh(VertexHelper& vh);

    // Where a graphic's layout-dirty mark goes: the layout system fills it
    // (it queues the rect for a layout rebuild). Empty: nothing more.
    static std::function<void(RectTransform*)> markLayoutForRebuild;

protected:
    Graphic() = default;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    const MessageTable* messageTable() const override;
    void OnTransformParentChanged();
    void OnBeforeTransformParentChanged();
    void OnRectTransformDimensionsChange();
    void OnCanvasHierarchyChanged();

    // The mesh of this graphic: a quad over the pixel-adjusted rect by default.
    virtual void OnPopulateMesh(VertexHelper& vh);
    virtual void UpdateGeometry();
    virtual void UpdateMaterial();

public:
    // Stored.
    Handle<Material> m_Material;
    Color m_Color = Color::white();
    bool m_RaycastTarget = true;

protected:
    bool m_VertsDirty = false;
    bool m_MaterialDirty = false;

private:
    friend class Canvas;
    friend struct CanvasWalk;
    friend class CanvasUpdateRegistry;
    void Register();
    void Unregister();
    void RaiseCallbacks(int kind);
    void QueueRebuild();
    struct Callback {
        uint32_t id;
        int kind;
        DirtyCallback fn;
    };
    std::vector<Callback> callbacks_;
    uint32_t nextCallback_ = 0;
    Handle<Canvas> canvas_;  // the canvas it is registered with
    mutable Handle<CanvasRenderer> renderer_;
    bool updated_ = false;   // rebuilt at least once since enabled
    bool badRectReported_ = false;
};

// A graphic that masks can clip and cull.
class MaskableGraphic : public Graphic, public IMaterialModifier {
public:
    bool maskable() const noexcept { return m_Maskable; }
    void maskable(bool v);
    Material* GetModifiedMaterial(Material* baseMaterial) override { return baseMaterial; }
    // Set by the rect clip masks above.
    void Cull(bool cull);
    bool isCulled() const noexcept { return culled_; }

    bool m_Maskable = true;

private:
    bool culled_ = false;
};

// A mesh effect: a behaviour that changes its object's graphic's mesh.
class BaseMeshEffect : public Behaviour, public IMeshModifier {
public:
    Graphic* graphic() const;

protected:
    BaseMeshEffect() = default;
    void OnEnable() override;
    void OnDisable() override;
};

// A copy of the mesh behind it, offset by effectDistance in effectColor.
class Shadow : public BaseMeshEffect {
public:
    Color effectColor() const noexcept { return m_EffectColor; }
    void effectColor(Color c);
    Vector2 effectDistance() const noexcept { return m_EffectDistance; }
    void effectDistance(Vector2 d);
    bool useGraphicAlpha() const noexcept { return m_UseGraphicAlpha; }
    void useGraphicAlpha(bool v);
    void ModifyMesh(VertexHelper& vh) override;

    Color m_EffectColor{0, 0, 0, 0.5f};
    Vector2 m_EffectDistance{1, -1};
    bool m_UseGraphicAlpha = true;

protected:
    // Copies verts [start, end) to the end, offset and coloured, and keeps
    // the copies in front of the stream (they draw first).
    void ApplyShadow(std::vector<UIVertex>& verts, Color32 color, int32_t start, int32_t end, float x, float y);
};

// Four shadows at (+-x, +-y) behind the mesh.
class Outline : public Shadow {
public:
    void ModifyMesh(VertexHelper& vh) override;
};

}  // namespace engine
