#pragma once
// A UI raw image: a texture drawn over the pixel-adjusted rect through
// uvRect (a negative width or height mirrors).
#include "engine/math/Rect.h"
#include "engine/objects/Object.h"
#include "engine/render/Texture.h"
#include "engine/ui/canvas/Graphic.h"

namespace engine {

class RawImage : public MaskableGraphic {
public:
    Texture* GetTexture() const noexcept { return texture.get(); }
    void SetTexture(Texture* t);
    Rect uvRect() const noexcept { return m_UVRect; }
    void uvRect(Rect r);

    // The texture, else the material's "_MainTex", else white.
    Texture* mainTexture() const override;
    // Size = texture size × uvRect size, anchors collapsed.
    void SetNativeSize() override;

    // Stored ("texture" is the texture field's stored name).
    Handle<Texture> texture;
    Rect m_UVRect{0, 0, 1, 1};

protected:
    void OnPopulateMesh(VertexHelper& vh) override;
};

}  // namespace engine
