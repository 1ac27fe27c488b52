// The bundle source that waits for a loading slot.
#include "resources/assets/AssetBundleLoad.h"
#include "resources/assets/IAB.h"

namespace BF {

namespace {

class Agent final : public IAB {
public:
    Agent(std::string file, int64_t start, int64_t length) : file_(std::move(file)), start_(start), length_(length) {}

    // Asks for a slot on every poll until it gets one.
    bool isDone() override {
        if (!source_) {
            if (!AssetBundleLoad::IsCanLoading()) return false;
            source_ = AssetBundleLoad::CreateRealAB(file_, start_, length_);
        }
        return source_->isDone();
    }
    engine::AssetBundle* assetBundle() override { return source_ ? source_->assetBundle() : nullptr; }
    void Unload() override {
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

}  // namespace

ABFactory::CreateFn ABFactory::CreateAB;

IABPtr AgentAB::Create(const std::string& file, int64_t start, int64_t length) {
    return std::make_unique<Agent>(file, start, length);
}

}  // namespace BF
