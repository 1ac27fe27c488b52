#pragma once
// Fills the SAT state element's seam with the built-in image graphic: a SAT
// element sets and records a StreamingAssetTexture's asset path.
namespace BF::SR {

struct StreamingAssetTextureAgent {
    static void Install();
    static void Uninstall();
};

}  // namespace BF::SR
