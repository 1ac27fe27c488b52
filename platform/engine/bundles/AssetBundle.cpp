/*
 * Opens asset bundles from a file, a stream or memory and makes engine objects from their entries
 * on demand. Open reads the table, keeps the byte source and adds the bundle to a shared list of
 * handles; lookups then go from a name to an entry index. Asset loads pass through LoadEntry,
 * which returns the cached object or has MakeAsset read the bytes and build one by kind.
 * References met while building come back through the asset resolver into LoadAsset, so loads nest
 * and may even unload the bundle; that is why its state is checked again afterwards.
 */
#include "engine/bundles/AssetBundle.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <nlohmann/json.hpp>

#include "engine/animation/AnimatorController.h"
#include "engine/audio/AudioClip.h"
#include "engine/content/AssetResolver.h"
#include "engine/content/SceneManager.h"
#include "engine/content/ScriptableObject.h"
#include "engine/content/Template.h"
#include "engine/content/TextAsset.h"
#include "engine/log/Report.h"
#include "engine/objects/World.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteAtlas.h"
#include "engine/render/Texture.h"
#include "engine/text/Font.h"
#include "runtime/Type.h"

namespace engine {

namespace {

using Json = nlohmann::json;

// ---- the open bundles ----------------------------------------------------------------

struct OpenBundles {
    uint32_t epoch = 0;
    std::vector<Handle<AssetBundle>> list;  // in the order opened
};

// Gives the list after tidying it: a changed world epoch empties it, and handles of destroyed
// bundles are removed. Each call may therefore shift the elements, so don't hold iterators across
// calls.
OpenBundles& OpenList() {
    static OpenBundles o;
    uint32_t now = detail::World::Get().epoch;
    if (o.epoch != now) {
        o.epoch = now;
        o.list.clear();
    }
    o.list.erase(std::remove_if(o.list.begin(), o.list.end(), [](const Handle<AssetBundle>& h) { return !h; }),
                 o.list.end());
    return o;
}

// Asks the bundles in the order they were opened; the first that can read the scene wins. A bundle
// where the name is missing, ambiguous or unreadable is passed over.
bool SceneFromBundles(std::string_view name, std::string& text, std::string& path) {
    for (AssetBundle* b : AssetBundle::GetAllLoadedAssetBundles()) {
        std::vector<uint8_t> bytes;
        if (b->ReadScene(name, bytes, path)) {
            text.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            return true;
        }
    }
    return false;
}

int32_t FrameNow() { return detail::World::Get().time.frameCount; }

// Compares byte by byte. The casts matter: std::tolower is undefined for a negative char.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Splits at '/' only: "Assets/UI/hero.png" gives "hero.png", and a path without a slash comes back
// whole.
std::string_view FileName(std::string_view path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A null type accepts any live object; an object without a runtime type matches no specific one.
bool Matches(const Object* o, const rt::Type* type) {
    if (!o) return false;
    if (!type) return true;
    const rt::Type* t = o->RuntimeType();
    return t && type->IsAssignableFrom(t);
}

// The type an entry's main asset has (data assets: the base; their class is known once read).
const rt::Type* MainType(AssetKind kind) {
    switch (kind) {
        case AssetKind::Text: return rt::TypeOf<TextAsset>();
        case AssetKind::Template: return rt::TypeOf<Template>();
        case AssetKind::Scene: return nullptr;
        case AssetKind::Image: return rt::TypeOf<Texture2D>();
        case AssetKind::SpriteAtlas: return rt::TypeOf<SpriteAtlas>();
        case AssetKind::Material: return rt::TypeOf<Material>();
        case AssetKind::Shader: return rt::TypeOf<Shader>();
        case AssetKind::Font:
        case AssetKind::CustomFont: return rt::TypeOf<Font>();
        case AssetKind::AudioClip: return rt::TypeOf<AudioClip>();
        case AssetKind::DataAsset: return rt::TypeOf<ScriptableObject>();
        case AssetKind::AnimatorController: return rt::TypeOf<AnimatorController>();
    }
    return nullptr;
}

// Whether an entry of the kind can give an asset of the type, before reading it.
bool CanGive(AssetKind kind, const rt::Type* type) {
    // Scenes are read through ReadScene and are never given as objects.
    if (kind == AssetKind::Scene) return false;
    if (!type) return true;
    const rt::Type* main = MainType(kind);
    if (main && type->IsAssignableFrom(main)) return true;
    if (kind == AssetKind::Image && type->IsAssignableFrom(rt::TypeOf<Sprite>())) return true;
    // The class of a data asset is unknown before it is read, so a request for a derived class is
    // let through here and LoadEntry checks the result with Matches.
    if (kind == AssetKind::DataAsset && main && main->IsAssignableFrom(type)) return true;
    return false;
}

// True only when a sprite fits and a texture does not. A request for a common base, or for no type
// at all, gets the texture.
bool WantsSprite(AssetKind kind, const rt::Type* type) {
    return kind == AssetKind::Image && type && type->IsAssignableFrom(rt::TypeOf<Sprite>()) &&
           !type->IsAssignableFrom(rt::TypeOf<Texture2D>());
}

// Missing keys, values that are not numbers and settings that did not parse all end in the
// fallback.
float NumberOr(const Json& j, const char* key, float fallback) {
    if (!j.is_object()) return fallback;
    auto it = j.find(key);
    return it != j.end() && it->is_number() ? it->get<float>() : fallback;
}

// The centre is the default, and each axis falls back by itself: {"x": 0} gives (0, 0.5).
Vector2 PivotOf(const Json& j) {
    if (!j.is_object()) return {0.5f, 0.5f};
    auto it = j.find("pivot");
    if (it == j.end() || !it->is_object()) return {0.5f, 0.5f};
    return {NumberOr(*it, "x", 0.5f), NumberOr(*it, "y", 0.5f)};
}

// While an entry is made, references to assets by path look in its bundle
// first, then in the other open bundles, then through the slot as it was.
// The resolver holds what it falls back to itself: a copy of it that
// outlives the scope (kept by whoever replaced it meanwhile) stays usable.
class ScopedBundleResolver {
public:
    explicit ScopedBundleResolver(AssetBundle* bundle) : previous_(std::make_shared<AssetResolver>()) {
        Handle<AssetBundle> self(bundle);
        *previous_ = SetAssetResolver([self, previous = previous_](std::string_view path,
                                                                   const rt::Type* type) -> Object* {
            // Contains takes full paths only, so a bare file name is not resolved here. A null
            // from LoadAsset, such as a wrong type, lets the search go on.
            if (AssetBundle* b = self.get(); b && b->Contains(path))
                if (Object* o = b->LoadAsset(path, type)) return o;
            for (AssetBundle* b : AssetBundle::GetAllLoadedAssetBundles())
                if (b != self.get() && b->Contains(path))
                    if (Object* o = b->LoadAsset(path, type)) return o;
            return *previous ? (*previous)(path, type) : nullptr;
        });
    }
    // Puts the earlier resolver back, also when an exception leaves the scope. Scopes nest, since
    // a resolved reference may start a load with its own scope, and they unwind in reverse order.
    ~ScopedBundleResolver() { SetAssetResolver(*previous_); }
    ScopedBundleResolver(const ScopedBundleResolver&) = delete;
    ScopedBundleResolver& operator=(const ScopedBundleResolver&) = delete;

private:
    std::shared_ptr<AssetResolver> previous_;
};

// Looks a shader up by the "name" in its entry's settings, not by its path, so only a match has
// its source loaded.
Shader* ShaderFromBundles(std::string_view name) {
    for (AssetBundle* b : AssetBundle::GetAllLoadedAssetBundles())
        for (const std::string& path : b->GetAllAssetNames()) {
            const bundle::Entry* e = b->FindEntry(path);
            if (!e || e->kind != AssetKind::Shader) continue;
            // With exceptions off, bad or empty text gives a discarded value, which is not an
            // object and is skipped below.
            Json s = Json::parse(e->settings, nullptr, false);
            if (s.is_object() && s.contains("name") && s["name"].is_string() && s["name"].get<std::string>() == name)
                return b->LoadAsset<Shader>(path);
        }
    return nullptr;
}

}  // namespace

// ---- requests ---------------------------------------------------------------------------

bool AssetBundleCreateRequest::Advance() {
    // Done on a later frame than the one that asked, never inside the call.
    if (FrameNow() <= startFrame_) return false;
    rt::Ref<bundle::ByteSource> source = std::move(source_);
    // Without a source, as after a rejected stream, the request still finishes, with a null
    // bundle.
    if (source) bundle_ = AssetBundle::Open(std::move(source));
    return true;
}

// The first loaded object that is still alive; objects destroyed since then are skipped.
Object* AssetBundleRequest::asset() const noexcept {
    for (const auto& h : assets_)
        if (Object* o = h.get()) return o;
    return nullptr;
}

std::vector<Object*> AssetBundleRequest::allAssets() const {
    std::vector<Object*> out;
    for (const auto& h : assets_)
        if (Object* o = h.get()) out.push_back(o);
    return out;
}

bool AssetBundleRequest::Advance() {
    if (FrameNow() <= startFrame_) return false;
    AssetBundle* b = bundle_.get();
    // Returning true ends the request with no assets; false would have it tried again on later
    // frames and report each time.
    if (!b) {
        ReportError("AssetBundleRequest: the bundle was unloaded before '{0}' could load", name_);
        return true;
    }
    if (all_) {
        for (Object* o : b->LoadAllAssets(type_)) assets_.push_back(o);
    } else if (Object* o = b->LoadAsset(name_, type_)) {
        assets_.push_back(o);
    }
    return true;
}

// ---- opening ----------------------------------------------------------------------------

AssetBundle* AssetBundle::Open(rt::Ref<bundle::ByteSource> source) {
    bundle::Table table;
    std::string error;
    bool ok = false;
    // Turns an exception while reading into the same report as an ordinary failure, so callers
    // only ever have to check for null.
    try {
        ok = bundle::ReadTable(*source, table, error);
    } catch (const std::exception& e) {
        error = e.what();
    }
    // Closed on success and failure alike. The source object itself is kept below for the reads in
    // ReadBytes.
    source->Close();
    if (!ok) {
        ReportError("AssetBundle: '{0}' cannot be opened: {1}", source->describe(), error);
        return nullptr;
    }
    std::unique_ptr<AssetBundle> b(new AssetBundle(table.name));
    b->SetRuntimeTypeGetter(&rt::TypeOf<AssetBundle>);
    b->source_ = std::move(source);
    b->table_ = std::move(table);
    // loaded_, loading_ and the indices in byPath_ all run parallel to table_.entries, so the
    // entries must not be reordered or resized after this.
    b->loaded_.resize(b->table_.entries.size());
    b->loading_.assign(b->table_.entries.size(), 0);
    for (size_t i = 0; i < b->table_.entries.size(); ++i) b->byPath_.emplace(b->table_.entries[i].path, i);
    // From here the World owns the bundle, and the list holds only a handle to it.
    auto* made = static_cast<AssetBundle*>(detail::World::Get().AdoptObject(std::move(b)));
    OpenList().list.push_back(made);
    // Set on each open; it is the same function every time, and it searches whatever bundles are
    // open when it is called.
    detail::SetSceneSource(&SceneFromBundles);
    return made;
}

AssetBundle* AssetBundle::LoadFromFile(const std::string& path, uint32_t, uint64_t offset) {
    return Open(bundle::FileSource(path, offset));
}

rt::Ref<AssetBundleCreateRequest> AssetBundle::LoadFromFileAsync(const std::string& path, uint32_t, uint64_t offset) {
    rt::Ref<AssetBundleCreateRequest> op(new AssetBundleCreateRequest());
    op->source_ = bundle::FileSource(path, offset);
    op->startFrame_ = FrameNow();
    AsyncOperation::Start(op);
    return op;
}

AssetBundle* AssetBundle::LoadFromStream(rt::Ref<rt::Stream> stream, uint32_t, uint64_t offset) {
    if (!stream || !stream->CanSeek() || !stream->CanRead()) {
        ReportError("AssetBundle.LoadFromStream: the stream is null, closed, or cannot seek and read");
        return nullptr;
    }
    return Open(bundle::StreamSource(std::move(stream), offset));
}

rt::Ref<AssetBundleCreateRequest> AssetBundle::LoadFromStreamAsync(rt::Ref<rt::Stream> stream, uint32_t,
                                                                   uint64_t offset) {
    rt::Ref<AssetBundleCreateRequest> op(new AssetBundleCreateRequest());
    // A bad stream is reported at once, but the request is still started, so a caller waiting on
    // it sees it finish.
    if (!stream || !stream->CanSeek() || !stream->CanRead())
        ReportError("AssetBundle.LoadFromStreamAsync: the stream is null, closed, or cannot seek and read");
    else
        op->source_ = bundle::StreamSource(std::move(stream), offset);
    op->startFrame_ = FrameNow();
    AsyncOperation::Start(op);
    return op;
}

AssetBundle* AssetBundle::LoadFromMemory(std::span<const uint8_t> bytes) { return Open(bundle::MemorySource(bytes)); }

rt::Ref<AssetBundleCreateRequest> AssetBundle::LoadFromMemoryAsync(std::span<const uint8_t> bytes) {
    rt::Ref<AssetBundleCreateRequest> op(new AssetBundleCreateRequest());
    op->source_ = bundle::MemorySource(bytes);
    op->startFrame_ = FrameNow();
    AsyncOperation::Start(op);
    return op;
}

// Returns a copy, so callers can load or unload bundles while they walk it.
std::vector<AssetBundle*> AssetBundle::GetAllLoadedAssetBundles() {
    std::vector<AssetBundle*> out;
    for (const auto& h : OpenList().list)
        if (AssetBundle* b = h.get()) out.push_back(b);
    return out;
}

void AssetBundle::UnloadAllAssetBundles(bool unloadAllObjects) {
    for (AssetBundle* b : GetAllLoadedAssetBundles()) b->Unload(unloadAllObjects);
}

AssetBundle::~AssetBundle() = default;

// ---- contents ---------------------------------------------------------------------------

int32_t AssetBundle::IndexOf(std::string_view name) const {
    // Three steps, strictest first: the exact path, the path without regard to case, then the bare
    // file name.
    if (auto it = byPath_.find(std::string(name)); it != byPath_.end()) return int32_t(it->second);
    const auto& entries = table_.entries;
    for (size_t i = 0; i < entries.size(); ++i)
        if (EqualsNoCase(entries[i].path, name)) return int32_t(i);
    // By file name, with or without its extension, when only one entry has it.
    int32_t found = -1;
    for (size_t i = 0; i < entries.size(); ++i) {
        std::string_view file = FileName(entries[i].path);
        if (EqualsNoCase(file, name) || EqualsNoCase(FileStem(file), name)) {
            // A second match makes the name ambiguous. With "UI/hero.png" and "Data/hero.json",
            // "hero" gives -1 while "hero.png" still finds the first.
            if (found >= 0) return -1;
            found = int32_t(i);
        }
    }
    return found;
}

const bundle::Entry* AssetBundle::FindEntry(std::string_view name) const {
    int32_t i = IndexOf(name);
    return i < 0 ? nullptr : &table_.entries[size_t(i)];
}

// Covers only the first two steps of IndexOf: a full path, with or without matching case. A bare
// file name gives false even where LoadAsset would find it.
bool AssetBundle::Contains(std::string_view path) const {
    if (byPath_.count(std::string(path))) return true;
    for (const auto& e : table_.entries)
        if (EqualsNoCase(e.path, path)) return true;
    return false;
}

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
    std::vector<std::string> out;
    for (const auto& e : table_.entries)
        if (e.kind != AssetKind::Scene) out.push_back(e.path);
    return out;
}

std::vector<std::string> AssetBundle::GetAllScenePaths() const {
    std::vector<std::string> out;
    for (const auto& e : table_.entries)
        if (e.kind == AssetKind::Scene) out.push_back(e.path);
    return out;
}

bool AssetBundle::isStreamedSceneAssetBundle() const noexcept {
    return (table_.header.flags & bundle::kFlagScenes) != 0;
}

bool AssetBundle::ReadBytes(std::string_view name, std::vector<uint8_t>& out) const {
    const bundle::Entry* e = FindEntry(name);
    if (!e) {
        ReportError("AssetBundle '{0}': there is no entry '{1}'", this->name(), name);
        return false;
    }
    std::string error;
    bool ok = false;
    // Keeps exceptions from the source inside, so a failed read is a report and false, like any
    // other.
    try {
        ok = bundle::ReadEntry(*source_, table_, *e, out, error);
    } catch (const std::exception& ex) {
        error = ex.what();
    }
    if (!ok) ReportError("AssetBundle '{0}': '{1}' cannot be read: {2}", this->name(), e->path, error);
    return ok;
}

bool AssetBundle::ReadScene(std::string_view name, std::vector<uint8_t>& bytes, std::string& path) const {
    // Among the scenes only: a template may share a scene's name.
    const bundle::Entry* e = nullptr;
    for (const auto& x : table_.entries)
        if (x.kind == AssetKind::Scene && x.path == name) e = &x;
    // Runs only when no exact path was found; the !e test keeps the first match.
    for (const auto& x : table_.entries)
        if (!e && x.kind == AssetKind::Scene && EqualsNoCase(x.path, name)) e = &x;
    if (!e) {
        for (const auto& x : table_.entries) {
            if (x.kind != AssetKind::Scene) continue;
            std::string_view file = FileName(x.path);
            if (!EqualsNoCase(file, name) && !EqualsNoCase(FileStem(file), name)) continue;
            // Ambiguous within this bundle, so it counts as not found and SceneFromBundles moves
            // on to the next one.
            if (e) return false;  // two scenes of that name
            e = &x;
        }
    }
    if (!e) return false;
    // Passes the entry's full path, which the exact step of IndexOf finds first, so the name is
    // not matched loosely a second time.
    if (!ReadBytes(e->path, bytes)) return false;
    path = e->path;
    return true;
}

void AssetBundle::CloseSource() {
    if (source_) source_->Close();
}

size_t AssetBundle::loadedObjectCount() const {
    size_t n = 0;
    // An image can count twice, once for its texture and once for its sprite. Handles of destroyed
    // objects read null and add nothing.
    for (const Loaded& l : loaded_) n += (l.main.get() != nullptr) + (l.sprite.get() != nullptr);
    for (const auto& h : extra_) n += h.get() != nullptr;
    return n;
}

// ---- loading ----------------------------------------------------------------------------

Object* AssetBundle::LoadAsset(std::string_view name, const rt::Type* type) {
    int32_t i = IndexOf(name);
    // An unknown name gives null without a report; the caller decides whether that matters.
    if (i < 0) return nullptr;
    return LoadEntry(size_t(i), type);
}

// Loads each entry that can give the type and leaves out those that fail. If a load unloads the
// bundle, the walk ends and what was gathered so far is returned.
std::vector<Object*> AssetBundle::LoadAllAssets(const rt::Type* type) {
    std::vector<Object*> out;
    // Entries made while loading (and the bundle itself) stay valid: this walks by index.
    Handle<AssetBundle> self(this);
    for (size_t i = 0; i < table_.entries.size() && self; ++i)
        if (CanGive(table_.entries[i].kind, type))
            if (Object* o = LoadEntry(i, type)) out.push_back(o);
    return out;
}

rt::Ref<AssetBundleRequest> AssetBundle::LoadAssetAsync(std::string_view name, const rt::Type* type) {
    rt::Ref<AssetBundleRequest> op(new AssetBundleRequest());
    // Held as a handle, so Advance notices when the bundle is unloaded before the load runs.
    op->bundle_ = this;
    // Copied, because the view may not outlive this call while the load runs on a later frame.
    op->name_ = std::string(name);
    op->type_ = type;
    op->startFrame_ = FrameNow();
    AsyncOperation::Start(op);
    return op;
}

rt::Ref<AssetBundleRequest> AssetBundle::LoadAllAssetsAsync(const rt::Type* type) {
    rt::Ref<AssetBundleRequest> op(new AssetBundleRequest());
    op->bundle_ = this;
    op->all_ = true;
    op->type_ = type;
    op->startFrame_ = FrameNow();
    AsyncOperation::Start(op);
    return op;
}

Object* AssetBundle::LoadEntry(size_t index, const rt::Type* type) {
    const bundle::Entry& e = table_.entries[index];
    // Refuses a hopeless type before any bytes are read.
    if (!CanGive(e.kind, type)) return nullptr;
    Loaded& slot = loaded_[index];
    bool sprite = WantsSprite(e.kind, type);
    // The cached object is reused while it lives. A destroyed one reads null, so the entry is
    // loaded afresh. A live object of another type gives null, not a second copy.
    if (Object* o = sprite ? slot.sprite.get() : slot.main.get()) return Matches(o, type) ? o : nullptr;
    // Still set while MakeAsset runs for this entry, so a chain such as A to B and back to A stops
    // here instead of recursing without end.
    if (loading_[index]) {
        ReportError("AssetBundle '{0}': '{1}' refers to itself while it loads; the reference is left empty", name(),
                    e.path);
        return nullptr;
    }
    loading_[index] = 1;
    Object* made = nullptr;
    try {
        // An exception leaves made null, and the mark is cleared below, so a later request can try
        // again.
        made = MakeAsset(index, type);
    } catch (...) {
        ReportException(std::current_exception());
    }
    // The bundle may have been unloaded by what the load called; `this` lives
    // on until the frame's end, but its entries are no longer its own. What
    // was made meanwhile goes the way of the bundle's other objects.
    if (!engine::IsAlive(this)) {
        // Unload could not see this object because it was not in a slot yet. It is destroyed here
        // only if the unload was asked to take the loaded objects along.
        if (made && unloadedAll_ && engine::IsAlive(made)) Object::DestroyImmediate(made);
        return nullptr;
    }
    loading_[index] = 0;
    // Settles what CanGive could only allow: a data asset may turn out to be of another class than
    // the one asked for. It stays cached in its slot all the same.
    return Matches(made, type) ? made : nullptr;
}

Object* AssetBundle::MakeAsset(size_t index, const rt::Type* type) {
    const bundle::Entry& e = table_.entries[index];
    Loaded& slot = loaded_[index];
    std::vector<uint8_t> bytes;
    const std::string stem(FileStem(e.path));
    const bool wantSprite = WantsSprite(e.kind, type);
    // A late-bound sprite needs no pixels of its own.
    Json settings = e.settings.empty() ? Json::object() : Json::parse(e.settings, nullptr, false);
    // The settings name an atlas, so the sprite is made from its name, size and pivot alone and
    // the entry's bytes are not read.
    if (e.kind == AssetKind::Image && wantSprite && settings.is_object() && settings.contains("atlas") &&
        settings["atlas"].is_string()) {
        Vector2 size(NumberOr(settings, "width", 0), NumberOr(settings, "height", 0));
        Sprite* s = Sprite::CreateLateBound(stem, settings["atlas"].get<std::string>(), size, PivotOf(settings),
                                            NumberOr(settings, "pixelsPerUnit", 100.0f));
        // The atlas request it raised may have unloaded the bundle: `slot` is gone then.
        if (engine::IsAlive(this)) slot.sprite = s;
        return s;
    }
    // ReadBytes has already reported the reason.
    if (!ReadBytes(e.path, bytes)) return nullptr;
    // A view into bytes, so it is of use only in the cases that do not move bytes away.
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    Object* made = nullptr;
    switch (e.kind) {
        case AssetKind::Scene: return nullptr;
        case AssetKind::Text: made = TextAsset::Create(stem, std::move(bytes)); break;
        case AssetKind::Template: {
            // Templates, materials and data assets can refer to other assets by path, so each is
            // made inside a scope that looks in this bundle first.
            ScopedBundleResolver scope(this);
            made = Template::Load(bytes, e.path);
            // An asset is named by its file, like every other asset of a bundle.
            if (made) made->name(stem);
            break;
        }
        case AssetKind::Image: {
            // The texture and the sprite of one image share a single texture, whichever is asked
            // for first.
            Texture2D* texture = slot.main.get() ? dynamic_cast<Texture2D*>(slot.main.get()) : nullptr;
            if (!texture) {
                Texture2D* t = Texture2D::Create(1, 1, TextureFormat::RGBA32, stem);
                if (!t->LoadImage(bytes)) {
                    ReportError("AssetBundle '{0}': the image '{1}' cannot be decoded", name(), e.path);
                    // Not in a slot yet, so nothing else would clean it up.
                    Object::DestroyImmediate(t);
                    return nullptr;
                }
                // Stored before the sprite is made, so a sprite request caches the texture too and
                // Unload finds both.
                slot.main = t;
                texture = t;
            }
            if (!wantSprite) return texture;
            // The sprite covers the whole image: a 64 by 32 texture gives Rect(0, 0, 64, 32).
            Sprite* s = Sprite::Create(texture, Rect(0, 0, float(texture->width()), float(texture->height())),
                                       PivotOf(settings), NumberOr(settings, "pixelsPerUnit", 100.0f), stem);
            // Nine-slice borders: "border": [left, bottom, right, top] in pixels.
            if (auto b = settings.is_object() ? settings.find("border") : settings.end(); s && b != settings.end()) {
                // A malformed border is reported, but the sprite is still kept and returned.
                if (b->is_array() && b->size() == 4 && std::all_of(b->begin(), b->end(), [](const Json& v) { return v.is_number(); }))
                    s->SetBorder(Vector4((*b)[0].get<float>(), (*b)[1].get<float>(), (*b)[2].get<float>(), (*b)[3].get<float>()));
                else
                    ReportError("AssetBundle '{0}': the sprite '{1}' has a \"border\" that is not four numbers", name(), e.path);
            }
            slot.sprite = s;
            return s;
        }
        case AssetKind::SpriteAtlas: {
            // Tested before the texture is created, so this failure leaves nothing to destroy.
            if (!settings.is_object() || !settings.contains("sprites") || !settings["sprites"].is_array()) {
                ReportError("AssetBundle '{0}': the atlas '{1}' has no sprite list", name(), e.path);
                return nullptr;
            }
            Texture2D* t = Texture2D::Create(1, 1, TextureFormat::RGBA32, "SpriteAtlasTexture-" + stem);
            if (!t->LoadImage(bytes)) {
                ReportError("AssetBundle '{0}': the atlas texture of '{1}' cannot be decoded", name(), e.path);
                Object::DestroyImmediate(t);
                return nullptr;
            }
            std::vector<SpriteAtlas::Packed> packed;
            for (const Json& s : settings["sprites"]) {
                // A bad sprite is reported and skipped; the rest of the atlas still loads.
                auto n = s.is_object() ? s.find("name") : s.end();
                if (n == s.end() || !n->is_string()) {
                    ReportError("AssetBundle '{0}': the atlas '{1}' lists a sprite without a name", name(), e.path);
                    continue;
                }
                SpriteAtlas::Packed p;
                p.name = n->get<std::string>();
                p.rect = Rect(NumberOr(s, "x", 0), NumberOr(s, "y", 0), NumberOr(s, "width", 0),
                              NumberOr(s, "height", 0));
                // Touching the edge is allowed: in a texture 256 wide, x 200 with width 56 ends at
                // 256 and passes, while width 57 is reported.
                if (p.rect.x < 0 || p.rect.y < 0 || p.rect.width < 0 || p.rect.height < 0 ||
                    p.rect.x + p.rect.width > float(t->width()) || p.rect.y + p.rect.height > float(t->height())) {
                    ReportError("AssetBundle '{0}': the atlas '{1}' places '{2}' outside its texture", name(), e.path,
                                p.name);
                    continue;
                }
                p.pivot = PivotOf(s);
                p.pixelsPerUnit = NumberOr(s, "pixelsPerUnit", 100.0f);
                // Zero and negative values get the default of 100.
                if (!(p.pixelsPerUnit > 0)) p.pixelsPerUnit = 100.0f;
                packed.push_back(std::move(p));
            }
            std::string tag = settings.contains("tag") && settings["tag"].is_string()
                                  ? settings["tag"].get<std::string>()
                                  : stem;
            // The texture is not the entry's main asset and has no slot, so it is tracked here for
            // Unload and loadedObjectCount.
            extra_.push_back(t);
            made = SpriteAtlas::Create(stem, std::move(tag), t, std::move(packed));
            break;
        }
        case AssetKind::Material: {
            ScopedBundleResolver scope(this);
            // ShaderFromBundles lets a material find its shader by name among the open bundles.
            made = Material::FromJson(text, e.path, stem, &ShaderFromBundles);
            break;
        }
        case AssetKind::Shader: made = Shader::FromSource(text, e.path); break;
        case AssetKind::Font: made = Font::Create(stem, std::move(bytes)); break;
        case AssetKind::CustomFont: made = Font::Create(stem, std::move(bytes), true); break;
        case AssetKind::AudioClip: made = AudioClip::FromWav(bytes, e.path, stem); break;
        case AssetKind::DataAsset: {
            ScopedBundleResolver scope(this);
            made = ScriptableObject::FromJson(text, e.path, stem);
            break;
        }
        case AssetKind::AnimatorController: made = AnimatorController::FromJson(text, e.path, stem); break;
    }
    // Unload empties loaded_, which leaves the slot reference dangling, hence the test first. A
    // null result keeps the slot empty, so the next request tries again.
    if (engine::IsAlive(this)) slot.main = made;
    return made;
}

// ---- unloading --------------------------------------------------------------------------

void AssetBundle::Unload(bool unloadAllLoadedObjects) {
    // Makes a repeated or nested call harmless: once the bundle is destroyed there is nothing left
    // to do.
    if (!engine::IsAlive(this)) return;
    // Set before anything is destroyed, because a LoadEntry further up the stack reads it to
    // decide what happens to the object it was making.
    unloadedAll_ = unloadAllLoadedObjects;
    std::vector<Object*> objects;
    if (unloadAllLoadedObjects) {
        // Gathers dependents ahead of what they use: atlas sprites before their atlas, an image's
        // sprite before its texture, and the atlas textures last of all.
        for (Loaded& l : loaded_) {
            if (auto* atlas = dynamic_cast<SpriteAtlas*>(l.main.get()))
                for (Sprite* s : atlas->madeSprites()) objects.push_back(s);
            if (Object* o = l.sprite.get()) objects.push_back(o);
            if (Object* o = l.main.get()) objects.push_back(o);
        }
        for (auto& h : extra_)
            if (Object* o = h.get()) objects.push_back(o);
    }
    // Without unloadAllLoadedObjects only the handles go; the objects live on, and the bundle no
    // longer tracks them.
    loaded_.clear();
    extra_.clear();
    if (source_) source_->Close();
    source_ = nullptr;
    Handle<AssetBundle> self(this);
    auto& open = OpenList().list;
    // Off the open list before any object is destroyed, so code that runs during the destruction
    // no longer finds this bundle there.
    open.erase(std::remove(open.begin(), open.end(), self), open.end());
    // Handles of every loaded object read null from here on.
    for (Object* o : objects) Object::DestroyImmediate(o);
    // Last, once the lists are emptied and the source is released.
    Object::DestroyImmediate(this);
}

}  // namespace engine
