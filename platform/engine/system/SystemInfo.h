#pragma once
// Facts about the device, read from the machine once, overridable in tests.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// System languages, numbered as the game's data stores them.
enum class SystemLanguage : int32_t {
    Afrikaans = 0, Arabic, Basque, Belarusian, Bulgarian, Catalan, Chinese, Czech, Danish, Dutch,
    English = 10, Estonian, Faroese, Finnish, French, German, Greek, Hebrew, Hungarian, Icelandic,
    Indonesian = 20, Italian, Japanese, Korean, Latvian, Lithuanian, Norwegian, Polish, Portuguese, Romanian,
    Russian = 30, SerboCroatian, Slovak, Slovenian, Spanish, Swedish, Thai, Turkish, Ukrainian, Vietnamese,
    ChineseSimplified = 40, ChineseTraditional = 41, Unknown = 42,
};

// The stored name of a language, the enumerator's own ("ChineseTraditional");
// null for a number outside 0..42.
const char* SystemLanguageName(SystemLanguage language) noexcept;
// The language of a stored name (case as written); false for any other text.
bool TryParseSystemLanguage(std::string_view name, SystemLanguage& language) noexcept;

struct SystemFacts {
    SystemLanguage systemLanguage = SystemLanguage::Unknown;
    std::string deviceModel;
    std::string deviceName;
    std::string operatingSystem;
    std::string processorType;
    int32_t processorCount = 0;
    int32_t processorFrequency = 0;  // MHz
    int32_t systemMemorySize = 0;    // MiB
    std::string deviceBrand;         // the maker; empty when unknown
    int32_t platformApiLevel = 0;    // the platform's API level; 0 on the desktop
};

class SystemInfo {
public:
    static SystemLanguage systemLanguage();
    static const std::string& deviceModel();
    static const std::string& deviceName();
    static const std::string& operatingSystem();
    static const std::string& processorType();
    static int32_t processorCount();
    static int32_t processorFrequency();
    static int32_t systemMemorySize();
    static const std::string& deviceBrand();
    static int32_t platformApiLevel();

    // Replaces every fact (tests, or a device backend); Reset reads the machine again.
    static void Override(const SystemFacts& facts);
    static void Reset();
    static const SystemFacts& facts();

    // The language of a locale text such as "zh_CN.UTF-8", "zh-Hant" or "en_US".
    static SystemLanguage LanguageOfLocale(std::string_view locale);
};

}  // namespace engine
