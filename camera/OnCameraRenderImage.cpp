/*
 * Receives a camera's image message, unpacks its two textures and gives them to the installed
 * callback, or copies source to destination when there is no callback or it throws.
 */
#include "camera/OnCameraRenderImage.h"

#include <exception>

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/render/Raster.h"
#include "engine/render/RenderTexture.h"
#include "runtime/Registry.h"

namespace BF {

void OnCameraRenderImage::OnRenderImage(engine::RenderTexture* source, engine::RenderTexture* destination) {
    if (onRenderImage) {
        // No exception leaves this method. After a throw, control falls through to the copy, which
        // runs even if the callback had already drawn something.
        try {
            onRenderImage(source, destination);
            return;
        } catch (const std::exception& e) {
            Log::Exception(e);
        } catch (...) {
            Log::Exception(std::current_exception());
        }
    }
    engine::Raster::Blit(source, destination);
}

void OnCameraRenderImage::RenderImageMessage(std::span<const rt::Object> args) {
    // A missing argument or one of another type becomes null and is still passed on.
    auto* source =
        args.size() > 0 ? dynamic_cast<engine::RenderTexture*>(engine::UnboxObject(args[0])) : nullptr;
    auto* destination =
        args.size() > 1 ? dynamic_cast<engine::RenderTexture*>(engine::UnboxObject(args[1])) : nullptr;
    OnRenderImage(source, destination);
}

const engine::MessageTable* OnCameraRenderImage::messageTable() const {
    // Built once, starting from the base table so that inherited messages keep working.
    static const engine::MessageTable table =
        engine::MessageTable::Builder<OnCameraRenderImage>(Behaviour::messageTable())
            .Add("OnRenderImage", &OnCameraRenderImage::RenderImageMessage)
            .Build();
    return &table;
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterOnCameraRenderImage) {
    using namespace BF;
    engine::ComponentClass<OnCameraRenderImage>(m, "BF.OnCameraRenderImage").Base<engine::Behaviour>();
}
