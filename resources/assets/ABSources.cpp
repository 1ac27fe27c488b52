// The bundle sources: how the bytes of one bundle reach the engine.
#include "core/log/Log.h"
#include "engine/bundles/AssetBundle.h"
#include "resources/assets/AssetBundleLoad.h"
#include "resources/assets/IAB.h"
#include "resources/packs/Archive.h"

namespace BF {

namespace {

// An engine load over frames, from the file at an offset or from a window.
class AsyncSource final : public IAB {
public:
    // A null window means the engine reads the file itself; each close below then has nothing to
    // do.
    AsyncSource(rt::Ref<engine::AssetBundleCreateRequest> op, rt::Ref<Archive::DStream> window)
        : op_(std::move(op)), window_(std::move(window)) {}

    // A missing operation counts as done with a null bundle, so the poll ends it as a failed load
    // instead of waiting on it for good.
    bool isDone() override { return !op_ || op_->isDone(); }
    engine::AssetBundle* assetBundle() override { return op_ ? op_->assetBundle() : nullptr; }
    void Unload() override {
        if (op_) {
            if (engine::AssetBundle* bundle = op_->assetBundle()) {
                bundle->Unload(true);
            } else {
                Log::Error("abcr.assetBundle == null");
                // A bundle the load still delivers is unloaded when it arrives.
                // The frame loop keeps a running operation alive until it ends.
                if (!op_->isDone()) {
                    // Captured as a raw pointer: the operation holds this listener, so a counted
                    // reference here would keep the operation alive through itself.
                    engine::AssetBundleCreateRequest* op = op_.get();
                    op_->completed.AddListener([op] {
                        if (engine::AssetBundle* late = op->assetBundle()) late->Unload(true);
                    });
                }
            }
        }
        if (window_) {
            window_->TryClose();
            window_ = nullptr;
        }
    }
    // AssetBundleLoad calls this when the load ends, with or without a bundle. The window
    // reference stays until Unload, which tries the close again and drops it.
    void TryCloseStream() override {
        if (window_) window_->TryClose();
    }

private:
    rt::Ref<engine::AssetBundleCreateRequest> op_;
    rt::Ref<Archive::DStream> window_;
};

// A bundle opened at once.
class SyncSource final : public IAB {
public:
    SyncSource(engine::AssetBundle* bundle, rt::Ref<Archive::DStream> window)
        : bundle_(bundle), window_(std::move(window)) {}

    // Done from the start, yet the holder still gets its bundle by callback: GetOrLoad queues the
    // record and a later poll finds it finished.
    bool isDone() override { return true; }
    engine::AssetBundle* assetBundle() override { return bundle_.get(); }
    void Unload() override {
        if (engine::AssetBundle* bundle = bundle_.get()) bundle->Unload(true);
        // With the handle cleared, a second Unload does nothing to the bundle.
        bundle_.reset();
        if (window_) {
            window_->TryClose();
            window_ = nullptr;
        }
    }
    void TryCloseStream() override {
        if (window_) window_->TryClose();
    }

private:
    engine::Handle<engine::AssetBundle> bundle_;
    rt::Ref<Archive::DStream> window_;
};

// Takes the place of a source while the loading slots are all in use. At the default limit of 30,
// a 31st load in flight gets an agent, and the frame poll drives it by calling isDone.
class Agent final : public IAB {
public:
    Agent(std::string file, int64_t start, int64_t length) : file_(std::move(file)), start_(start), length_(length) {}

    // Asks for a slot on every poll until it gets one.
    bool isDone() override {
        if (!source_) {
            if (!AssetBundleLoad::IsCanLoading()) return false;
            // The slot was taken just above, so this must be CreateRealAB: CreateAB would take a
            // second one, and the poll gives back only one per record.
            source_ = AssetBundleLoad::CreateRealAB(file_, start_, length_);
        }
        return source_->isDone();
    }
    engine::AssetBundle* assetBundle() override { return source_ ? source_->assetBundle() : nullptr; }
    void Unload() override {
        // Without a source no slot was taken and no file opened, so there is nothing to undo.
        if (source_) source_->Unload();
    }
    void TryCloseStream() override {
        if (source_) source_->TryCloseStream();
    }

private:
    std::string file_;
    int64_t start_, length_;
    IABPtr source_;
};

// A negative start has to become 0 before the cast: -1 as uint64_t would be 18446744073709551615.
uint64_t Offset(int64_t start) { return start < 0 ? 0 : uint64_t(start); }

rt::Ref<Archive::DStream> Window(const std::string& file, int64_t start, int64_t length) {
    return rt::MakeRef<Archive::DStream>(file, start < 0 ? 0 : start, length < 0 ? 0 : length);
}

}  // namespace

// Set swaps this pointer for bundles opened afterwards; records already open keep the source they
// have.
ABFactory::CreateFn ABFactory::CreateAB = &FileOffset::Create;

// The length is not used here: the engine gets only the start of the bundle.
IABPtr FileOffset::Create(const std::string& file, int64_t start, int64_t) {
    return std::make_unique<AsyncSource>(engine::AssetBundle::LoadFromFileAsync(file, 0, Offset(start)), nullptr);
}
void FileOffset::Set() { ABFactory::CreateAB = &FileOffset::Create; }

IABPtr FileStreamOffset::Create(const std::string& file, int64_t start, int64_t length) {
    rt::Ref<Archive::DStream> window = CreateStreamByFile(file, start, length);
    // The engine and the source share one window, which lets the source close it later.
    return std::make_unique<AsyncSource>(engine::AssetBundle::LoadFromStreamAsync(window), window);
}
rt::Ref<Archive::DStream> FileStreamOffset::CreateStreamByFile(const std::string& file, int64_t start, int64_t length) {
    return Window(file, start, length);
}
void FileStreamOffset::Set() { ABFactory::CreateAB = &FileStreamOffset::Create; }

IABPtr ABFileSync::Create(const std::string& file, int64_t start, int64_t) {
    return std::make_unique<SyncSource>(engine::AssetBundle::LoadFromFile(file, 0, Offset(start)), nullptr);
}
void ABFileSync::Set() { ABFactory::CreateAB = &ABFileSync::Create; }

IABPtr ABStreamSync::Create(const std::string& file, int64_t start, int64_t length) {
    rt::Ref<Archive::DStream> window = Window(file, start, length);
    return std::make_unique<SyncSource>(engine::AssetBundle::LoadFromStream(window), window);
}
void ABStreamSync::Set() { ABFactory::CreateAB = &ABStreamSync::Create; }

// Must not be installed as ABFactory::CreateAB: its isDone reaches that factory through
// CreateRealAB and would create agent after agent, each taking a slot.
IABPtr AgentAB::Create(const std::string& file, int64_t start, int64_t length) {
    return std::make_unique<Agent>(file, start, length);
}

}  // namespace BF
