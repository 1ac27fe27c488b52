#pragma once
// One sprite drawn with a quad mesh shared by every SRRenderer that shows the
// same sprite (counted; the mesh goes with its last user). SRScale is a
// marker with one float that nothing in the framework reads.
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "engine/math/Color.h"
#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "engine/objects/Object.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"

namespace BF {

class SRRenderer : public engine::Behaviour {
public:
    class MeshData {
    public:
        engine::Sprite* sprite = nullptr;
        int32_t spriteInstance = 0;
        engine::Handle<engine::Mesh> mesh;
        int32_t refCount = 0;

        void AddRef() { ++refCount; }
        // The last user destroys the mesh and drops the entry (this object).
        void SubRef();
    };

    engine::Handle<engine::Material> material;
    engine::Handle<engine::MeshRenderer> meshRenderer;
    engine::Handle<engine::MeshFilter> meshFilter;
    engine::Color32 color{255, 255, 255, 255};
    engine::Handle<engine::Sprite> sprite;
    MeshData* meshData = nullptr;

    void Refresh();
    void CheckInit();
    // The shared entry of the sprite, one more user counted.
    static MeshData* GetMesh(engine::Sprite* sprite);
    static void UpdateMesh(engine::Sprite* sprite, engine::Mesh* mesh);
    static void SetUv(engine::Vector2 (&uvs)[4], engine::Sprite* sprite, engine::Vector2& size);
    static void SetUv(engine::Vector2 (&uvs)[4], engine::Sprite* sprite);

    static inline std::unordered_map<int32_t, std::unique_ptr<MeshData>>
        SpriteToMeshs;  // by sprite instance id

protected:
    void OnDestroy() override;

private:
    static inline engine::Vector3 Vertices[4];
    static inline engine::Vector2 Uvs[4];
    static inline int32_t Indexs[4] = {0, 1, 3, 2};
    static inline engine::MaterialPropertyBlock sProperties;
};

class SRScale : public engine::Behaviour {
public:
    float scale = 1;
};

}  // namespace BF
