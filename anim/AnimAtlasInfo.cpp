/*
 * Keeps the frames of named animations and ties them to places in an atlas. Frames come into being
 * through GetSprite, CheckError gathers the textures they use, and SetRect later hands out the
 * packed rectangles in the same order: the start frame, then the animations as they stand in the
 * list.
 */
#include "anim/AnimAtlasInfo.h"

#include <cmath>

#include "core/log/LOG.h"
#include "runtime/Format.h"

namespace BF {

namespace {
// Cuts towards zero: 0.3 of 2048 pixels is 614.4 and gives 614.
int16_t Pixel(float normalised, int32_t size) {
    const double v = std::trunc(double(normalised) * double(size));
    if (!(v >= -32768.0 && v <= 32767.0)) return 0;  // NaN or outside 16 bits
    return int16_t(v);
}
}  // namespace

void MSprite::Set(engine::Texture* atlas, const engine::Rect& rect) {
    texture = engine::Handle<engine::Texture>(atlas);
    // A null atlas still clears the texture, but dstX and dstY keep their old values.
    if (!atlas) return;
    dstX = Pixel(rect.xMin(), atlas->width());
    dstY = Pixel(rect.yMin(), atlas->height());
}

MSprite* MAnim::GetSprite(int32_t index) {
    if (index < 0 || index >= kMaxFrames) {
        LOG::Error("MAnim {0}: frame {1} is outside 0 to {2}", name, index, kMaxFrames - 1);
        return nullptr;
    }
    // Growing can move the frames, so a pointer from an earlier call may not outlive this one.
    if (sprites.size() <= size_t(index)) sprites.resize(size_t(index) + 1);
    return &sprites[size_t(index)];
}

bool MAnim::CheckError(std::string& error, std::vector<engine::Texture*>& textures) const {
    for (size_t i = 0; i < sprites.size(); ++i) {
        engine::Texture* t = sprites[i].texture.get();
        if (!t) {
            error = rt::Format("{0} {1} 没有对应的图集!", name, int32_t(i));
            return true;
        }
        textures.push_back(t);
    }
    return false;
}

bool MAnim::SetRect(engine::Texture* atlas, std::span<const engine::Rect> rects, int32_t& index) {
    for (MSprite& s : sprites) {
        // The caller's index runs on from one animation to the next, so it must point at the next
        // unused rectangle on return.
        if (index < 0 || size_t(index) >= rects.size()) return false;
        s.Set(atlas, rects[size_t(index++)]);
    }
    return true;
}

MSprite* AnimAtlasInfo::GetSprite(const std::string& name, int32_t frame) {
    MAnim* anim = GetAnim(name);
    if (!anim) anim = anims.emplace_back(std::make_shared<MAnim>(name)).get();
    return anim->GetSprite(frame);
}

MAnim* AnimAtlasInfo::GetAnim(const std::string& name) const {
    for (const auto& a : anims)
        if (a && a->name == name) return a.get();
    return nullptr;
}

bool AnimAtlasInfo::CheckError(std::string& error, std::vector<engine::Texture*>& textures) const {
    // The error is cleared but textures is only appended to, repeats included; after a failure it
    // still holds those found before it.
    error.clear();
    if (!start || !start->texture.get()) {
        error = "没有初始桢资源！";
        return true;
    }
    textures.push_back(start->texture.get());
    for (const auto& a : anims)
        if (a && a->CheckError(error, textures)) return true;
    return false;
}

void AnimAtlasInfo::SetRect(engine::Texture* atlas, std::span<const engine::Rect> rects) {
    int32_t index = 0;
    bool enough = !rects.empty();
    if (enough) {
        if (!start) start.emplace();
        start->Set(atlas, rects[0]);
        // With animations of 3 and 2 frames, 6 rectangles are needed; given 5, the last frame
        // keeps its old place and the error is logged.
        index = 1;
    }
    for (const auto& a : anims)
        if (enough && a) enough = a->SetRect(atlas, rects, index);
    if (!enough)
        LOG::Error("AnimAtlasInfo.SetRect: {0} rectangles are too few for the frames", int32_t(rects.size()));
}

}  // namespace BF
