#include "core/lang/KVLang.h"

#include "core/lang/LangFactory.h"
#include "core/lang/Multilingual.h"
#include "runtime/Format.h"

namespace BF {

std::string CNLang::code() const { return LangFactory::Default(); }

KVLang::KVLang(engine::SystemLanguage sl, std::string code)
    : systemLanguage_(sl), code_(std::move(code)), index_(LangFactory::GetIndex(sl)) {
    file_ = rt::Format("Language/{0}/Language_KV.bytes", index_);
    rt::Ref<rt::Stream> stream = Multilingual::ReadStream(file_);
    if (!stream) return;
    kvString_ = std::make_unique<KVString>();
    // A damaged table is logged by Init and stays empty; the language is
    // still ready, so start-up does not wait for it.
    kvString_->Init(std::move(stream), file_);
    isDone_ = true;
}

KVLang::~KVLang() { Release(); }

std::string KVLang::To(std::string_view value) {
    return kvString_ ? kvString_->To(value) : std::string(value);
}

void KVLang::Release() {
    if (kvString_) kvString_->Release();
}

}  // namespace BF
