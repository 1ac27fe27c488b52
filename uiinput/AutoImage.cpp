/*
 * Binds sprites to UI images by path and puts them on screen when they arrive. An entry point
 * picks a loader, then Bind hands image, path, callback and loader to the base template, and the
 * callback assigns the sprite. The two static loader fields take the place of the asset manager
 * when they are set. SetAsync runs the same route and returns a routine that watches a shared flag
 * and the binding's current request. InstallSlots and the type registration offer these calls to
 * the UI tools and to scripts.
 */
#include "uiinput/AutoImage.h"

#include <memory>

#include "core/log/LOG.h"
#include "core/uitools/UISeams.h"
#include "core/util/UtilityTexture.h"
#include "engine/content/EngineTypes.h"
#include "resources/assets/AssetManager.h"
#include "resources/assets/SpritesLoad.h"
#include "runtime/Registry.h"

namespace BF {

namespace {
bool StartsWith(const std::string& s, std::string_view p) {
    // A string shorter than the prefix compares unequal and does not throw, because compare cuts
    // the range to what is there.
    return s.compare(0, p.size(), p) == 0;
}

IAsset* DefaultSpriteLoad(const std::string& path, AssetEnd end) {
    return AssetManager::Load<engine::Sprite>(path, std::move(end));
}
IAsset* DefaultHttpLoad(const std::string& path, AssetEnd end) {
    return AssetManager::LoadHttp(path, std::move(end));
}

void ShowEmpty(engine::Image* image) {
    if (engine::IsAlive(image)) image->SetSprite(::Utility::GetEmptySprite());
}
}  // namespace

AutoImage::Base::Loader AutoImage::SpriteLoad() {
    // Read on each call, so a loader assigned later serves the next Set.
    return spriteLoader ? spriteLoader : Base::Loader(&DefaultSpriteLoad);
}

// Rewrites assetPath in place, so the caller must load the string as it stands after this call.
// "S/item01" has none of the three prefixes and is looked up in the sprite table. The prefix tests
// are case-sensitive.
AutoImage::Base::Loader AutoImage::GetLoadFun(std::string& assetPath) {
    if (StartsWith(assetPath, "http://") || StartsWith(assetPath, "https://"))
        return httpLoader ? httpLoader : Base::Loader(&DefaultHttpLoad);
    if (!StartsWith(assetPath, "Assets/"))
        if (std::optional<std::string> path = SpritesLoad::GetAssetPathByName(assetPath))
            assetPath = std::move(*path);
    return SpriteLoad();
}

// OnBeginLoad is filled only while empty, so a hook installed earlier by other code stays in
// place.
void AutoImage::Bind(engine::Image* image, const std::string& assetPath, ImageEnd onEnd,
                     Base::Loader loader) {
    // The image shows the empty sprite while its sprite loads.
    if (!Base::OnBeginLoad) Base::OnBeginLoad = &ShowEmpty;
    // Exceptions derived from std::exception end here in the log, so the caller sees a normal
    // return.
    try {
        Base::Set<AutoImage>(image, assetPath, std::move(onEnd), std::move(loader));
    } catch (const std::exception& e) {
        // An asset of another type under the path (a cast failure).
        LOG::Exception(e);
    }
}

void AutoImage::Set(engine::Image* image, const std::string& assetPath, ImageEnd onEnd) {
    // A copy, because GetLoadFun may replace the name by its asset path.
    std::string path = assetPath;
    Base::Loader loader = GetLoadFun(path);
    Bind(image, path, std::move(onEnd), std::move(loader));
}

void AutoImage::Set(engine::Image* image, const std::string& assetPath, bool isSetSize, End onEnd) {
    // onEnd runs even when the image is gone: SetSpriteAndNativeSize then returns early, but the
    // call after it still happens.
    Set(image, assetPath, [isSetSize, onEnd = std::move(onEnd)](engine::Image* i, engine::Sprite* s) {
        SetSpriteAndNativeSize(i, s, isSetSize);
        if (onEnd) onEnd();
    });
}

// Skips GetLoadFun, so there is no web loading and no lookup by sprite name here.
void AutoImage::SetAssetPath(engine::Image* image, const std::string& assetPath, bool isSetSize, End onEnd) {
    Bind(
        image, assetPath,
        [isSetSize, onEnd = std::move(onEnd)](engine::Image* i, engine::Sprite* s) {
            SetSpriteAndNativeSize(i, s, isSetSize);
            if (onEnd) onEnd();
        },
        SpriteLoad());
}

void AutoImage::SetSpriteAndNativeSize(engine::Image* image, engine::Sprite* sprite, bool isSetSize) {
    if (!engine::IsAlive(image)) return;  // gone while its sprite loaded
    if (!isSetSize) {
        image->SetSprite(sprite);
        return;
    }
    // Returning before SetNativeSize keeps a size that was changed since this sprite was first
    // set.
    if (image->GetSprite() == sprite) return;
    image->SetSprite(sprite);
    image->SetNativeSize();
}

// A plain function, not a coroutine: the load starts during this call, and only the waiting is
// left to the routine.
rt::Routine AutoImage::SetAsync(engine::Image* image, const std::string& assetPath, bool isSetSize) {
    // Shared by the callback and the routine, as either may outlive the other.
    auto done = std::make_shared<bool>(false);
    engine::Handle<engine::Image> shown(image);
    Set(image, assetPath, isSetSize, [done] { *done = true; });
    // Read after Set, so that the request seen belongs to this load. Without a binding the null
    // handle ends WaitFor at its first check.
    AutoImage* binding = engine::IsAlive(image) ? image->GetComponent<AutoImage>() : nullptr;
    return WaitFor(shown, engine::Handle<AutoImage>(binding), binding ? binding->request : nullptr, done);
}

// The parameters are taken by value because the coroutine keeps them across its suspensions, long
// after SetAsync has returned.
rt::Routine AutoImage::WaitFor(engine::Handle<engine::Image> image, engine::Handle<AutoImage> binding,
                               IAsset* request, std::shared_ptr<bool> done) {
    // Bounded by the load: it ends on delivery, and also once nothing can
    // deliver any more (the image or its binding gone, or a later Set).
    while (!*done && image && binding && binding->request == request) co_yield nullptr;
}

void AutoImage::InstallSlots() {
    UIToolSlots s;
    s.AutoImageSet = [](engine::Image* image, const std::string& name, bool isSetSize,
                        UIToolSlots::End onEnd) { Set(image, name, isSetSize, std::move(onEnd)); };
    s.AutoImageSetWith = [](engine::Image* image, const std::string& name, UIToolSlots::SpriteEnd onEnd) {
        // The explicit ImageEnd selects the overload that leaves assigning the sprite to the
        // callback.
        Set(image, name, ImageEnd(std::move(onEnd)));
    };
    s.AutoImageSetAssetPath = [](engine::Image* image, const std::string& path, bool isSetSize,
                                 UIToolSlots::End onEnd) {
        SetAssetPath(image, path, isSetSize, std::move(onEnd));
    };
    UIToolSlots::Merge(std::move(s));
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterAutoImage) {
    using namespace BF;
    engine::ComponentClass<AutoImage>(m, "BF.AutoImage")
        .Base<engine::Behaviour>()
        .StaticMethod(
            "SetAssetPath",
            +[](engine::Handle<engine::Image> image, std::string path, bool isSetSize) {
                AutoImage::SetAssetPath(image.get(), path, isSetSize, nullptr);
            })
        .StaticMethod(
            "SetAsync", +[](engine::Handle<engine::Image> image, std::string path, bool isSetSize) {
                return AutoImage::SetAsync(image.get(), path, isSetSize);
            });
}
