#pragma once
// ZEL::Pool: the shared pool of text buffers. The rich-text subsystem owns the
// real pool and installs it as the source; until then every GetSB hands out a
// new buffer and Dispose drops it. Buffers are UTF-16, since their users
// count and scan code units. Main thread only.
#include <functional>
#include <memory>
#include <string>

namespace ZEL {

using TextBuffer = std::u16string;

// A borrowed buffer. Dispose (or the destructor) gives it back once; the
// buffer must not be used afterwards.
class PD {
public:
    PD() = default;
    explicit PD(std::unique_ptr<TextBuffer> sb) : sb_(std::move(sb)) {}
    PD(PD&& other) noexcept = default;
    PD& operator=(PD&& other) noexcept {
        if (this != &other) {
            Dispose();
            sb_ = std::move(other.sb_);
        }
        return *this;
    }
    PD(const PD&) = delete;
    PD& operator=(const PD&) = delete;
    ~PD() { Dispose(); }

    TextBuffer& sb() const noexcept { return *sb_; }
    explicit operator bool() const noexcept { return sb_ != nullptr; }
    void Dispose() noexcept;

private:
    std::unique_ptr<TextBuffer> sb_;
};

class Pool {
public:
    // Where buffers come from and go back to. `take` returns an empty buffer;
    // `give` receives every buffer handed out, to empty and keep.
    struct Source {
        std::function<std::unique_ptr<TextBuffer>()> take;
        std::function<void(std::unique_ptr<TextBuffer>)> give;
    };

    static PD GetSB();
    // Installs a source; one without `take` restores the plain buffers.
    static void SetSource(Source source);
};

}  // namespace ZEL
