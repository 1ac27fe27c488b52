/*
 * Keeps three tables of fonts, sprites and emoticons keyed by name, plus a stack of spare text
 * buffers. Each lookup first makes sure the tables were filled, then answers null for a name they
 * do not hold. The filling copies the built-in template, reads the lists on its component and
 * destroys the copy. InstallHooks runs while static objects are set up and hands the lookups to
 * Tools and the buffer stack to Pool. Release empties the tables and clears the tried flag
 * together, so the next lookup fills them afresh.
 */
#include "uiinput/richtext/SymbolTextInit.h"

#include "core/text/Pool.h"
#include "engine/content/Template.h"
#include "engine/files/Resources.h"
#include "engine/log/EngineLog.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Sprite.h"
#include "engine/text/Font.h"

namespace ZEL {

// The size is read once, here, and its fraction is cut: a rect 33.7 wide gives 33. A null sprite
// leaves the size at 0 by 0.
EngineSprite::EngineSprite(engine::Sprite* sprite) : sprite_(sprite) {
    if (sprite) {
        width_ = static_cast<int16_t>(sprite->rect().width);
        height_ = static_cast<int16_t>(sprite->rect().height);
    }
}

engine::Sprite* EngineSprite::Get() const {
    return sprite_.get();
}

namespace {
// Kept apart from the tables, because empty tables can also mean a load that found nothing.
bool& Tried() {
    static bool tried = false;
    return tried;
}
}  // namespace

// Built on the first call and never deleted, as are the two tables below, so they can be used
// during static setup and teardown in whatever order that runs.
std::unordered_map<std::string, engine::Handle<engine::Font>>& SymbolTextInit::Fonts() {
    static auto* m = new std::unordered_map<std::string, engine::Handle<engine::Font>>;
    return *m;
}
std::unordered_map<std::string, std::shared_ptr<ISprite>>& SymbolTextInit::Sprites() {
    static auto* m = new std::unordered_map<std::string, std::shared_ptr<ISprite>>;
    return *m;
}
std::unordered_map<std::string, std::shared_ptr<BF::Cartoon>>& SymbolTextInit::Cartoons() {
    static auto* m = new std::unordered_map<std::string, std::shared_ptr<BF::Cartoon>>;
    return *m;
}

void SymbolTextInit::Init() {
    // Set before the load, so a failed load counts as tried and a lookup made while the template
    // is being copied does not start Init again.
    Tried() = true;
    engine::Template* t = engine::Resources::Load(kResourceName);
    if (!t) return;
    engine::SceneObject* copy = engine::Instantiate(t);
    if (!copy) return;
    if (const SymbolTextInit* init = copy->GetComponent<SymbolTextInit>()) {
        // Empty handles are skipped. When two entries share a name, the later one replaces the
        // earlier.
        for (size_t i = 0; i < init->fonts.Count(); ++i)
            if (engine::Font* font = init->fonts[i].get()) Fonts()[font->name()] = font;
        for (size_t i = 0; i < init->sprites.Count(); ++i)
            if (engine::Sprite* sprite = init->sprites[i].get())
                Sprites()[sprite->name()] = std::make_shared<EngineSprite>(sprite);
        for (size_t i = 0; i < init->cartoons.Count(); ++i) {
            const CartoonEntry e = init->cartoons[i];
            auto c = std::make_shared<BF::Cartoon>();
            c->name = e.name;
            c->space = e.space;
            c->width = static_cast<int16_t>(e.width);
            c->height = static_cast<int16_t>(e.height);
            // A frame without a sprite is still added with its delay, so the number of frames and
            // their timing stay as stored.
            for (size_t k = 0; k < e.frames.Count(); ++k) {
                const FrameEntry f = e.frames[k];
                BF::Cartoon::Frame frame;
                if (engine::Sprite* sprite = f.sprite.get())
                    frame.sprite = std::make_shared<EngineSprite>(sprite);
                frame.delay = f.delay;
                c->frames.push_back(std::move(frame));
            }
            Cartoons()[e.name] = std::move(c);
        }
    } else {
        engine::EngineLog::LogError("SymbolTextInit: the resource holds no SymbolTextInit component");
    }
    // The copy is needed only while it is read: the tables keep their own handles, names and
    // frames.
    engine::Object::DestroyImmediate(copy);
}

namespace {
void EnsureInit() {
    if (!Tried()) SymbolTextInit::Init();
}
}  // namespace

engine::Font* SymbolTextInit::GetFont(const std::string& name) {
    EnsureInit();
    auto it = Fonts().find(name);
    return it == Fonts().end() ? nullptr : it->second.get();
}

std::shared_ptr<ISprite> SymbolTextInit::GetSprite(const std::string& name) {
    EnsureInit();
    auto it = Sprites().find(name);
    return it == Sprites().end() ? nullptr : it->second;
}

std::shared_ptr<BF::Cartoon> SymbolTextInit::GetCartoon(const std::string& name) {
    EnsureInit();
    auto it = Cartoons().find(name);
    return it == Cartoons().end() ? nullptr : it->second;
}

void SymbolTextInit::GetCartoons(std::vector<std::shared_ptr<BF::Cartoon>>& list) {
    EnsureInit();
    // Appends to what the list already holds, in the unspecified order of a hash table.
    for (const auto& [name, c] : Cartoons()) list.push_back(c);
}

void SymbolTextInit::Release() {
    // Sprites and cartoons already handed out live on through their shared pointers; only the
    // registry's own references go.
    Fonts().clear();
    Sprites().clear();
    Cartoons().clear();
    Tried() = false;
}

namespace {
// The shared text buffers: a bounded stack, so a burst of long texts does
// not stay in memory.
constexpr size_t kKeptBuffers = 32;
// A buffer of exactly 65536 is kept and a larger one is freed.
constexpr size_t kKeptCapacity = 64 * 1024;

std::vector<std::unique_ptr<TextBuffer>>& Buffers() {
    static auto* b = new std::vector<std::unique_ptr<TextBuffer>>;
    return *b;
}
}  // namespace

void SymbolTextInit::InstallHooks() {
    Tools::Fallbacks& f = Tools::fallbacks();
    f.get_cartoon = &SymbolTextInit::GetCartoon;
    f.get_cartoons = &SymbolTextInit::GetCartoons;
    f.get_font = &SymbolTextInit::GetFont;
    Pool::SetSource({[]() -> std::unique_ptr<TextBuffer> {
                         auto& b = Buffers();
                         if (b.empty()) return std::make_unique<TextBuffer>();
                         auto sb = std::move(b.back());
                         b.pop_back();
                         return sb;
                     },
                     [](std::unique_ptr<TextBuffer> sb) {
                         if (!sb) return;
                         auto& b = Buffers();
                         // With 32 buffers waiting, the next one returned is freed as it goes out
                         // of scope. A kept buffer is cleared first, so whoever takes it next
                         // starts with no text.
                         if (b.size() >= kKeptBuffers || sb->capacity() > kKeptCapacity) return;
                         sb->clear();
                         b.push_back(std::move(sb));
                     }});
}

namespace {
// The rich text fills its hooks when the framework library loads.
[[maybe_unused]] const bool g_installed = (SymbolTextInit::InstallHooks(), true);
}  // namespace

}  // namespace ZEL
