/*
 * Renders a camera into a temporary texture, reads the picture back and cuts one PNG out of it for
 * each usable image below the component. A missing camera, an empty picture size, a failed
 * read-back or a folder that cannot be made ends the export with 0. After that, a problem with one
 * image is logged and the walk goes on with the next. The textures made on the way are destroyed
 * by hand as soon as they have been used.
 */
#include "resources/assets/BuiltInSpriteExport.h"

#include <filesystem>
#include <fstream>
#include <vector>

#include "core/log/LOG.h"
#include "core/util/UtilityTexture.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture.h"
#include "engine/ui/canvas/Image.h"
#include "runtime/Registry.h"

namespace BF {

namespace fs = std::filesystem;

namespace {
bool SafeName(const std::string& n) {
    // The length 3 is passed because a plain literal would end at the NUL and leave it out of the
    // refused characters. The ".." test is strict: "a..b" is refused as well.
    return !n.empty() && n.find_first_of(std::string("/\\\0", 3)) == std::string::npos &&
           n.find("..") == std::string::npos;
}

bool WriteThroughTemporary(const fs::path& target, const std::vector<uint8_t>& bytes) {
    // The temporary lies beside its target ("a.png" is written as "a.png.tmp"), so the rename
    // stays within one folder and a reader of the target does not meet a half-written picture.
    fs::path temp = target;
    temp += ".tmp";
    std::error_code ec;
    {
        std::ofstream f(temp, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // Buffered bytes may fail only when written out at the close.
        f.close();
        if (!f) {
            fs::remove(temp, ec);
            return false;
        }
    }
    fs::rename(temp, target, ec);
    if (ec) fs::remove(temp, ec);
    return !ec;
}
}  // namespace

int BuiltInSpriteExport::OnButton() {
    engine::Camera* cam = mainCamera.get();
    if (!cam) {
        LOG::Error("BuiltInSpriteExport {0}: no camera", name());
        return 0;
    }
    const int32_t w = cam->pixelWidth(), h = cam->pixelHeight();
    if (w <= 0 || h <= 0) {
        LOG::Error("BuiltInSpriteExport {0}: the camera has no pixels ({1} x {2})", name(), w, h);
        return 0;
    }
    engine::RenderTexture* rt = engine::RenderTexture::Create(w, h, 24);
    // The camera's own target is remembered and put back right after the one render, so the camera
    // no longer points at rt when that is destroyed.
    engine::RenderTexture* before = cam->targetTexture();
    cam->targetTexture(rt);
    cam->Render();
    cam->targetTexture(before);
    engine::Texture2D* picture = Utility::ToTexture2D(rt);
    // Comes before the check of picture so that a failed read-back leaves no render texture
    // behind.
    engine::Object::DestroyImmediate(rt);
    if (!picture) {
        LOG::Error("BuiltInSpriteExport {0}: the picture could not be read back", name());
        return 0;
    }

    const fs::path dir = fs::path(projectRoot.empty() ? "." : projectRoot) / folder;
    std::error_code ec;
    // A folder that exists already is not an error here.
    fs::create_directories(dir, ec);
    if (ec) {
        LOG::Error("BuiltInSpriteExport: cannot make {0}: {1}", dir.string(), ec.message());
        engine::Object::DestroyImmediate(picture);
        return 0;
    }
    int written = 0;
    std::vector<engine::Image*> images;
    sceneObject()->GetComponentsInChildren(images, false);
    // Files are named after the sprite, so two images showing the same sprite write to the same
    // file and the later one replaces the earlier.
    for (engine::Image* image : images) {
        engine::Sprite* sprite = image->GetSprite();
        const std::string spriteName = sprite ? sprite->name() : std::string();
        if (!SafeName(spriteName)) {
            LOG::Error("BuiltInSpriteExport: image {0} has no usable sprite name \"{1}\"; skipped",
                       image->name(), spriteName);
            continue;
        }
        engine::RectTransform* t = image->rectTransform();
        // The casts cut toward zero: 10.7 becomes 10, and -0.5 becomes 0 and so passes the x < 0
        // test below.
        const int32_t x = int32_t(t->anchoredPosition().x), y = int32_t(t->anchoredPosition().y);
        const int32_t bw = int32_t(t->sizeDelta().x), bh = int32_t(t->sizeDelta().y);
        // The sums are widened to 64 bits because x + bw could overflow an int32. In a picture
        // 1920 wide, x 1900 with bw 20 ends at 1920 and passes; bw 21 ends at 1921 and the image
        // is skipped.
        if (bw <= 0 || bh <= 0 || x < 0 || y < 0 || int64_t(x) + bw > w || int64_t(y) + bh > h) {
            LOG::Error(
                "BuiltInSpriteExport: image {0} block ({1}, {2}, {3}, {4}) is outside the {5} x {6} picture",
                image->name(), x, y, bw, bh, w, h);
            continue;
        }
        engine::Texture2D* block = engine::Texture2D::Create(bw, bh);
        block->SetPixels32(picture->GetPixels32(x, y, bw, bh));
        block->Apply();
        const std::vector<uint8_t> png = block->EncodeToPNG();
        engine::Object::DestroyImmediate(block);
        if (WriteThroughTemporary(dir / (spriteName + ".png"), png))
            ++written;
        else
            LOG::Error("BuiltInSpriteExport: cannot write {0}", (dir / (spriteName + ".png")).string());
    }
    engine::Object::DestroyImmediate(picture);
    return written;
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterBuiltInSpriteExport) {
    engine::ComponentClass<BF::BuiltInSpriteExport>(m, "BF.BuiltInSpriteExport")
        .Base<engine::Behaviour>()
        .Field("mainCamera", &BF::BuiltInSpriteExport::mainCamera)
        .Method("OnButton", &BF::BuiltInSpriteExport::OnButton);
}
