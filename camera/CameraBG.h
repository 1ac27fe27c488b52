#pragma once
// Backgrounds that cover a camera's view: one picture keeping its
// proportions (CameraBG), or a row of tiles in one of three fit modes with
// every second tile mirrored (CameraBGEx). Both sit on an object with a mesh
// filter and a mesh renderer in front of the camera, draw at render queue
// 1000 (before the scene) and rebuild only when their texture changes or
// Refresh is called. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "runtime/Collections.h"

namespace engine {
class Camera;
class Material;
class Mesh;
class MeshFilter;
class MeshRenderer;
class Texture;
}  // namespace engine

namespace BF {

class CameraBG : public engine::Behaviour {
public:
    // The picture size to assume for the texture of that name.
    struct TextureSize {
        std::string name;
        int32_t width = 0;
        int32_t height = 0;
    };

    engine::Handle<engine::Texture> t2d;
    engine::Handle<engine::Camera> camera;
    int32_t src_width = 1337;
    int32_t src_height = 750;
    rt::ListOf<TextureSize> tsSize;  // may be null (no entries)
    bool isInit = false;

    engine::Texture* mainTexture() const { return t2d.get(); }
    // Initialises when needed, sets the texture and rebuilds; the current
    // texture again does nothing.
    void mainTexture(engine::Texture* texture);
    // Rebuilds the quad for the camera's current size and screen. Without a
    // texture or a camera, or with no usable size, the renderer is switched off.
    void Refresh();

    // The picture size used for `texture`: an entry of `tsSize` by name with
    // both sides positive, else src_width and src_height, each replaced by
    // the texture's own side when 0 or less. False when no positive size is found.
    bool PictureSize(const engine::Texture* texture, float& w, float& h) const;
    engine::Mesh* mesh() const { return mesh_.get(); }
    engine::Material* material() const { return material_.get(); }

protected:
    void OnDestroy() override;

private:
    void Init();
    engine::MeshRenderer* meshRenderer();
    engine::Handle<engine::MeshRenderer> meshRenderer_;
    engine::Handle<engine::Mesh> mesh_;          // made here, destroyed with the component
    engine::Handle<engine::Material> material_;  // made here, destroyed with the component
};

class CameraBGEx : public engine::Behaviour {
public:
    enum class TileType : int32_t { Full = 0, Width = 1, Height = 2 };

    engine::Handle<engine::Texture> t2d;
    float offsetX = 0;
    float offsetY = 0;
    int32_t count = 1;
    engine::Handle<engine::Camera> camera;
    int32_t src_width = 0;
    int32_t src_height = 0;
    TileType tileType = TileType::Full;
    bool isInit = false;

    // More tiles than this are cut to it (logged).
    static constexpr int32_t kMaxTiles = 4096;

    // Scratch lists shared by every instance, empty between builds.
    static inline std::vector<engine::Vector3> Vertexs;
    static inline std::vector<engine::Vector2> Uvs;
    static inline std::vector<int32_t> Indexs;

    engine::Texture* mainTexture() const { return t2d.get(); }
    void mainTexture(engine::Texture* texture);
    void Refresh();

    engine::Mesh* mesh() const { return mesh_.get(); }
    engine::Material* material() const { return material_.get(); }

protected:
    void OnDestroy() override;

private:
    void Init();
    void Build(float W, float H, int32_t tiles);
    engine::MeshRenderer* meshRenderer();
    engine::Handle<engine::MeshRenderer> meshRenderer_;
    engine::Handle<engine::Mesh> mesh_;
    engine::Handle<engine::Material> material_;
};

}  // namespace BF
