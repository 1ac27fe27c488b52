#pragma once
// A strip of `count` copies of one texture, each a rectangle of the
// texture's size (or src_width × src_height pixels) centred at
// (i × offsetX, i × offsetY), in one mesh. Opaque "Unlit/Texture" or
// transparent "Unlit/Transparent" by the texture's format, at render queue
// 1000. Runs Init and Refresh before its first frame; a new mainTexture
// refreshes at once.
#include <cstdint>
#include <vector>

#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"

namespace BF {

class TMRenderer : public engine::Behaviour {
public:
    // The most copies one strip draws (16-bit indices: 4 vertices a copy).
    static constexpr int32_t kMaxCount = engine::Mesh::kMaxVertices16 / 4;
    static constexpr int32_t kRenderQueue = 1000;

    engine::Handle<engine::Texture> t2d;
    float offsetX = 0, offsetY = 0;  // world units between copies
    int32_t count = 1;
    int32_t src_width = 0, src_height = 0;  // pixels; 0 or less: the texture's
    engine::Handle<engine::Mesh> mesh;
    bool isInit = false;
    engine::Handle<engine::Material> material;

    // The build lists shared by every strip, empty between builds.
    static inline std::vector<engine::Vector3> Vertexs;
    static inline std::vector<engine::Vector2> Uvs;
    static inline std::vector<int32_t> Indexs;

    engine::Texture* mainTexture() const { return t2d.get(); }
    void mainTexture(engine::Texture* texture);
    engine::MeshRenderer* meshRenderer();
    void Init();
    void Refresh();
    // The copy's size in pixels; false (0, 0) without a texture.
    bool GetTextureSize(int32_t& w, int32_t& h) const;
    // A rectangle of width by height centred at (x, y): corners lower left,
    // lower right, upper right, upper left; triangles n, n + 3, n + 1 and
    // n + 1, n + 3, n + 2.
    static void AddRect(std::vector<engine::Vector3>& vertexs, std::vector<engine::Vector2>& uvs,
                        std::vector<int32_t>& indexs, float x, float y, float width, float height,
                        bool isFlipX, bool isFlipY);

protected:
    void Start() override;
    void OnDestroy() override;

private:
    engine::Handle<engine::MeshRenderer> meshRenderer_;
    engine::Handle<engine::MeshFilter> meshFilter_;
};

}  // namespace BF
