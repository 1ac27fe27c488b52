// Meshes and render textures in the runtime type registry.
#include "engine/render/Mesh.h"
#include "engine/render/RenderTexture.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"

namespace engine {

namespace {
int32_t MeshVertexCount(Mesh& m) { return m.vertexCount(); }
int32_t MeshSubMeshCount(Mesh& m) { return m.subMeshCount(); }
int32_t RenderTextureDepth(RenderTexture& t) { return t.depth(); }
// The format goes out as the plain number of its enum value, so renumbering that enum changes what
// readers of get_format receive.
int32_t RenderTextureFormatCode(RenderTexture& t) { return int32_t(t.format()); }
}  // namespace

// The quoted type and method names are what the registry is given, independent of the C++ names,
// so renaming a C++ function leaves them as they are.
DURU_REGISTER_TYPES(RegisterRasterTypes) {
    rt::Class<Mesh>(m, "OrrinEngine.Mesh")
        .Base<Object>()
        .Method("get_vertexCount", &MeshVertexCount)
        .Method("get_subMeshCount", &MeshSubMeshCount);
    rt::Class<RenderTexture>(m, "OrrinEngine.RenderTexture")
        .Base<Texture>()
        .Method("get_depth", &RenderTextureDepth)
        .Method("get_format", &RenderTextureFormatCode);
}

}  // namespace engine
