#pragma once
// A polyline of thick segments drawn as one quad per segment (joints are
// not merged). Both ends of a segment are moved by half the width towards
// its start, so consecutive segments meet half a width before their shared
// point. Call Refresh after changing `points`.
#include <vector>

#include "engine/content/EngineTypes.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector.h"
#include "engine/render/Texture.h"
#include "engine/ui/canvas/Graphic.h"
#include "runtime/Collections.h"

namespace BF {

class LineGraphic : public engine::MaskableGraphic, public engine::IStoredFieldCallbacks {
public:
    // Stored.
    engine::Handle<engine::Texture> m_Texture;
    engine::Rect m_UVRect{0, 0, 1, 1};
    std::vector<engine::Vector2> points;  // in the graphic's local space
    float width = 1.0f;

    engine::Texture* texture() const noexcept { return m_Texture.get(); }
    void texture(engine::Texture* t);
    // m_Texture, else the material's main texture, else the UI's white texture.
    engine::Texture* mainTexture() const override;
    void Refresh() { SetVerticesDirty(); }

    // `points` goes through storedPoints while stored ("points").
    void OnBeforeStore() override;
    void OnAfterRestore() override;
    rt::ArrayOf<engine::Vector2> storedPoints;

    // A UI mesh holds at most this many vertices.
    static constexpr int32_t kMaxVertices = 65535;

protected:
    void OnPopulateMesh(engine::VertexHelper& vh) override;

private:
    const char* reported_ = nullptr;  // one line for a run of meshes refused for one reason
};

}  // namespace BF
