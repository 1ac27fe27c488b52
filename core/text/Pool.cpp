/*
 * Hands out text buffers from the installed source, or new ones without it, and returns them there
 * on Dispose.
 */
#include "core/text/Pool.h"

#include "core/log/Log.h"

namespace ZEL {

namespace {
Pool::Source& CurrentSource() {
    static Pool::Source source;
    return source;
}
}  // namespace

void PD::Dispose() noexcept {
    if (!sb_) return;
    auto& source = CurrentSource();
    if (!source.give) {
        sb_.reset();
        return;
    }
    // Nothing may escape a noexcept function, which the destructor also calls.
    try {
        source.give(std::move(sb_));
    } catch (const std::exception& e) {
        Log::Exception(e);
    } catch (...) {
    }
    sb_.reset();
}

PD Pool::GetSB() {
    auto& source = CurrentSource();
    if (source.take) {
        auto sb = source.take();
        if (sb) {
            sb->clear();
            return PD(std::move(sb));
        }
    }
    return PD(std::make_unique<TextBuffer>());
}

void Pool::SetSource(Source source) {
    // A `give` without its `take` is dropped as well.
    if (!source.take) source = {};
    CurrentSource() = std::move(source);
}

}  // namespace ZEL
