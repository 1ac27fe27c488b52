#pragma once
// Sprites bound to the UI images that show them. The loader follows the path:
// "http://" and "https://" addresses load over HTTP as given, "Assets/" paths
// as given, and any other text is a sprite name, replaced by its asset path
// from the sprite table when known (else loaded as given). While a load runs
// the image shows the shared empty sprite; the asset stays referenced by the
// image's object until another path is bound or the object is destroyed.
// Main thread only.
//
//   AutoImage::Set(image, "S/item01", true, [] { ... });   // native size on a new sprite
#include <functional>
#include <string>

#include "engine/render/Sprite.h"
#include "engine/ui/canvas/Image.h"
#include "resources/assets/AutoRelease.h"
#include "runtime/Routine.h"

namespace BF {

class AutoImage final : public AutoRelease<engine::Image, engine::Sprite> {
public:
    using Base = AutoRelease<engine::Image, engine::Sprite>;
    using ImageEnd = std::function<void(engine::Image* image, engine::Sprite* sprite)>;
    using End = std::function<void()>;

    // Where sprites load from; empty: the asset manager's sprite load and its
    // web sprite load (tests put fakes here).
    static inline Base::Loader spriteLoader;
    static inline Base::Loader httpLoader;

    // The sprite for `assetPath`, handed to `onEnd`, which assigns it itself.
    static void Set(engine::Image* image, const std::string& assetPath, ImageEnd onEnd);
    // The sprite assigned on arrival (SetSpriteAndNativeSize), then `onEnd`.
    static void Set(engine::Image* image, const std::string& assetPath, bool isSetSize, End onEnd);
    // As Set, the path loaded as given through the sprite load.
    static void SetAssetPath(engine::Image* image, const std::string& assetPath, bool isSetSize, End onEnd);
    // Set as a task that ends once the sprite is on the image (at once when it
    // needs no load), or when the image goes or a later Set replaces this one.
    static rt::Routine SetAsync(engine::Image* image, const std::string& assetPath, bool isSetSize);
    // Without isSetSize the image gets the sprite; with it, only a sprite other
    // than the current one is set, and the image is then given its native size.
    static void SetSpriteAndNativeSize(engine::Image* image, engine::Sprite* sprite, bool isSetSize);
    // The loader for a path; a sprite name is replaced by its asset path.
    static Base::Loader GetLoadFun(std::string& assetPath);

    // The UI tools' AutoImage slots.
    static void InstallSlots();

private:
    static Base::Loader SpriteLoad();
    static void Bind(engine::Image* image, const std::string& assetPath, ImageEnd onEnd, Base::Loader loader);
    static rt::Routine WaitFor(engine::Handle<engine::Image> image, engine::Handle<AutoImage> binding,
                               IAsset* request, std::shared_ptr<bool> done);
};

}  // namespace BF
