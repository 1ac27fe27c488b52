/*
 * Loads, maps and saves the language choice, with lang as the shared state. Load takes it from the
 * file or, when there is none, from the device. SetSystemLanguage changes it and may call Save,
 * which compares it with GetOSDefaultLanguage to decide between writing the file and deleting it.
 * Errors met while reading or deleting end in the log, not with the caller.
 */
#include "core/lang/SystemLanguageConfig.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "app/host/App.h"
#include "core/log/Log.h"
#include "core/util/UtilityFile.h"
#include "runtime/FileStream.h"
#include "runtime/Number.h"
#include "runtime/TypeErrors.h"

namespace BF {

namespace {

namespace fs = std::filesystem;
using engine::SystemLanguage;

// A language name is short; anything longer is not a choice file.
constexpr std::streamsize kMaxChoiceBytes = 256;

std::string Trim(std::string s) {
    const char* blanks = " \t\r\n\v\f";
    const size_t first = s.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// The language named by the file's text: a stored name, or its number.
SystemLanguage ParseChoice(const std::string& text) {
    SystemLanguage l{};
    if (engine::TryParseSystemLanguage(text, l)) return l;
    int32_t number = 0;
    // A number counts only when it has a name: "41" gives ChineseTraditional, while "99" raises.
    if (rt::TryParseInt32(text, number) && engine::SystemLanguageName(SystemLanguage(number)))
        return SystemLanguage(number);
    throw rt::ArgumentException("Requested value '" + text + "' was not found.");
}

}  // namespace

std::string SystemLanguageConfig::save_key() { return App::LocalBasePath() + "SystemLanguageConfig"; }

bool SystemLanguageConfig::Load() {
    const std::string path = save_key();
    try {
        std::error_code ec;
        // An error inside exists also gives false, so such a path is handled like a missing file.
        if (!fs::exists(path, ec)) {
            lang = GetOSDefaultLanguage();
            return false;
        }
        std::ifstream in(path, std::ios::binary);
        if (!in) throw rt::IOException("Could not open file '" + path + "'");
        std::string text(size_t(kMaxChoiceBytes) + 1, '\0');
        // One byte past the limit is asked for, so a file of 257 bytes or more is told apart from
        // one of exactly 256.
        in.read(text.data(), kMaxChoiceBytes + 1);
        // A short file sets eofbit and failbit, which is normal here; badbit marks a real read
        // error.
        if (in.bad()) throw rt::IOException("Could not read file '" + path + "'");
        text.resize(size_t(in.gcount()));
        if (text.size() > size_t(kMaxChoiceBytes))
            throw rt::ArgumentException("'" + path + "' is longer than a language name");
        lang = ParseChoice(Trim(std::move(text)));
        return true;
    } catch (const std::exception& e) {
        Log::Exception(e);
        std::error_code ec;
        // The input stream was closed when the exception left the try block, so the file is no
        // longer held open here. Once it is gone, the next Load takes the device's language.
        fs::remove(path, ec);
        return false;
    }
}

SystemLanguage SystemLanguageConfig::GetOSDefaultLanguage() {
    switch (const SystemLanguage l = engine::SystemInfo::systemLanguage()) {
        case SystemLanguage::Chinese:
            return SystemLanguage::ChineseSimplified;
        case SystemLanguage::English:
        case SystemLanguage::Japanese:
        case SystemLanguage::Korean:
        case SystemLanguage::ChineseSimplified:
        case SystemLanguage::ChineseTraditional:
            return l;
        default:
            return SystemLanguage::Unknown;
    }
}

void SystemLanguageConfig::SetSystemLanguage(SystemLanguage l, bool save) {
    if (l == lang) return;
    lang = l;
    if (save) Save();
}

void SystemLanguageConfig::Save() {
    const std::string path = save_key();
    try {
        if (lang != GetOSDefaultLanguage()) {
            const char* name = engine::SystemLanguageName(lang);
            // SaveToFile logs its own failure.
            Utility::SaveToFile(path, name ? std::string(name) : std::to_string(int32_t(lang)));
            return;
        }
        std::error_code ec;
        // remove gives false for an absent file as well, so exists is asked first.
        if (fs::exists(path, ec) && !fs::remove(path, ec))
            throw rt::IOException("Could not delete file '" + path + "': " + ec.message());
    } catch (const std::exception& e) {
        Log::Exception(e);
    }
}

}  // namespace BF
