#pragma once
// A language the texts can be shown in.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/system/SystemInfo.h"

namespace BF {

class ILang {
public:
    virtual ~ILang() = default;
    // The language's display name ("简体", "繁体").
    virtual std::string code() const = 0;
    // The translation of `value`, or `value` itself.
    virtual std::string To(std::string_view value) = 0;
    // The language is ready to translate.
    virtual bool isDone() const = 0;
    // Closes what the language holds (its translation file).
    virtual void Release() = 0;
    virtual engine::SystemLanguage systemLanguage() const = 0;
    // Its position among the supported languages: the {0} of "Language/{0}/".
    virtual int32_t index() const = 0;
};

// The built-in default language, in which the texts are written.
class CNLang final : public ILang {
public:
    std::string code() const override;  // LangFactory's first name
    std::string To(std::string_view value) override { return std::string(value); }
    bool isDone() const override { return true; }
    void Release() override {}
    engine::SystemLanguage systemLanguage() const override { return engine::SystemLanguage::ChineseSimplified; }
    int32_t index() const override { return 0; }
};

}  // namespace BF
