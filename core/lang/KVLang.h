#pragma once
// A language translated by its table "Language/{index}/Language_KV.bytes".
#include <memory>

#include "core/lang/ILang.h"
#include "core/lang/KVString.h"

namespace BF {

class KVLang final : public ILang {
public:
    // Opens the language's table (a missing file is logged): the language is
    // ready when the file exists, and translates nothing without it.
    KVLang(engine::SystemLanguage sl, std::string code);
    ~KVLang() override;

    std::string code() const override { return code_; }
    std::string To(std::string_view value) override;
    bool isDone() const override { return isDone_; }
    void Release() override;
    engine::SystemLanguage systemLanguage() const override { return systemLanguage_; }
    int32_t index() const override { return index_; }

    // The table, or null when the file was missing (or after Release).
    KVString* kvString() const noexcept { return kvString_.get(); }
    // The file the table is read from.
    const std::string& file() const noexcept { return file_; }

private:
    std::unique_ptr<KVString> kvString_;
    engine::SystemLanguage systemLanguage_;
    std::string code_;
    std::string file_;
    int32_t index_;
    bool isDone_ = false;
};

}  // namespace BF
