/*
 * Gathers facts about the machine from the environment, /proc, /sys and system calls, and keeps
 * them in one static set that the getters read. The first use of that set reads the machine;
 * Override replaces it whole and Reset reads the machine again. The getters' string references
 * point into the set, so both calls change what a held reference shows. Locale and language-name
 * lookups stand apart and use only fixed tables.
 */
#include "engine/system/SystemInfo.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>
#include <thread>

namespace engine {
namespace {

// A file that cannot be read gives an empty string, which callers take as the cue to fall back.
// Trailing space is tested as unsigned char because std::isspace is undefined for negative values.
std::string ReadLine(const char* path) {
    std::ifstream f(path);
    std::string line;
    if (f) std::getline(f, line);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    return line;
}

// The value after "key\t: " in /proc/cpuinfo, first occurrence.
std::string CpuInfo(std::string_view key) {
    std::ifstream f("/proc/cpuinfo");
    std::string line;
    while (std::getline(f, line)) {
        // Only the start of the line is compared, so the key "model" would also match a "model
        // name" line.
        if (line.compare(0, key.size(), key) != 0) continue;
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string v = line.substr(colon + 1);
        v.erase(0, v.find_first_not_of(" \t"));
        return v;
    }
    return {};
}

SystemFacts ReadMachine() {
    SystemFacts f;
    // The usual POSIX order of precedence; a variable that is set but empty counts as not set.
    const char* locale = std::getenv("LC_ALL");
    if (!locale || !*locale) locale = std::getenv("LC_MESSAGES");
    if (!locale || !*locale) locale = std::getenv("LANG");
    f.systemLanguage = SystemInfo::LanguageOfLocale(locale ? locale : "");

    f.deviceModel = ReadLine("/sys/devices/virtual/dmi/id/product_name");
    if (f.deviceModel.empty()) f.deviceModel = "PC";
    f.deviceBrand = ReadLine("/sys/devices/virtual/dmi/id/sys_vendor");
    char host[256] = {};
    // The last byte is held back and stays 0, since a name cut short may come without a
    // terminator.
    if (gethostname(host, sizeof host - 1) == 0) f.deviceName = host;
    // Zeroed first because u.machine is read below even if uname fails; it is then an empty
    // string.
    utsname u{};
    if (uname(&u) == 0) f.operatingSystem = std::string(u.sysname) + " " + u.release;

    f.processorType = CpuInfo("model name");
    if (f.processorType.empty()) f.processorType = CpuInfo("Hardware");
    if (f.processorType.empty()) f.processorType = u.machine;
    // hardware_concurrency may return 0 when the number is not known, so at least 1 is reported.
    f.processorCount = static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
    std::string khz = ReadLine("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
    // The file holds kHz, so 3600000 becomes 3600 MHz.
    if (!khz.empty()) f.processorFrequency = static_cast<int32_t>(std::atoll(khz.c_str()) / 1000);
    // An absent entry gives an empty string, which atof turns into 0; a fraction is dropped, so
    // 3599.9 becomes 3599.
    if (f.processorFrequency == 0) f.processorFrequency = static_cast<int32_t>(std::atof(CpuInfo("cpu MHz").c_str()));
    long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
    // sysconf gives -1 on failure, and the default then stays. The product is taken in 64 bits
    // before dividing: 4194304 pages of 4096 bytes are 16384 MB.
    if (pages > 0 && pageSize > 0)
        f.systemMemorySize = static_cast<int32_t>(static_cast<long long>(pages) * pageSize / (1024 * 1024));
    return f;
}

// The machine is read on the first call, even when that call comes from Override and the result is
// replaced at once.
SystemFacts& Facts() {
    static SystemFacts facts = ReadMachine();
    return facts;
}

// Indexed by the enum's value, so the names must stand in the enum's order. The assertion below
// catches a missing or extra name, but not two that are swapped.
constexpr const char* kLanguageNames[] = {
    "Afrikaans", "Arabic", "Basque", "Belarusian", "Bulgarian", "Catalan", "Chinese", "Czech", "Danish", "Dutch",
    "English", "Estonian", "Faroese", "Finnish", "French", "German", "Greek", "Hebrew", "Hungarian", "Icelandic",
    "Indonesian", "Italian", "Japanese", "Korean", "Latvian", "Lithuanian", "Norwegian", "Polish", "Portuguese",
    "Romanian", "Russian", "SerboCroatian", "Slovak", "Slovenian", "Spanish", "Swedish", "Thai", "Turkish",
    "Ukrainian", "Vietnamese", "ChineseSimplified", "ChineseTraditional", "Unknown",
};
static_assert(std::size(kLanguageNames) == size_t(SystemLanguage::Unknown) + 1);

}  // namespace

const char* SystemLanguageName(SystemLanguage language) noexcept {
    const auto i = static_cast<int32_t>(language);
    // A value cast from outside the enum's range gives a null pointer, which the caller must
    // expect.
    return i >= 0 && size_t(i) < std::size(kLanguageNames) ? kLanguageNames[i] : nullptr;
}

// The match is exact, case included: "english" fails and leaves language unchanged, while
// "Unknown" is a name like the others and succeeds.
bool TryParseSystemLanguage(std::string_view name, SystemLanguage& language) noexcept {
    for (size_t i = 0; i < std::size(kLanguageNames); ++i)
        if (name == kLanguageNames[i]) {
            language = static_cast<SystemLanguage>(i);
            return true;
        }
    return false;
}

SystemLanguage SystemInfo::LanguageOfLocale(std::string_view locale) {
    // The encoding is cut off, then case and separators are evened out: "pt-BR.UTF-8" becomes
    // "pt_br", and its language part "pt" finds Portuguese.
    std::string l(locale.substr(0, locale.find('.')));
    std::transform(l.begin(), l.end(), l.begin(), [](unsigned char c) { return std::tolower(c); });
    std::replace(l.begin(), l.end(), '-', '_');
    std::string lang = l.substr(0, l.find('_'));
    // Chinese is told apart by script or region, so the whole locale is searched: "zh_hant" and
    // "zh_tw" are traditional, while "zh_cn" or a bare "zh" is simplified.
    if (lang == "zh") {
        if (l.find("hant") != std::string::npos || l.find("_tw") != std::string::npos ||
            l.find("_hk") != std::string::npos || l.find("_mo") != std::string::npos)
            return SystemLanguage::ChineseTraditional;
        return SystemLanguage::ChineseSimplified;
    }
    // Several codes may share a language, as "nb" and "no" do. Locales such as "C" or an empty
    // string match no row and come out as Unknown.
    static const std::pair<const char*, SystemLanguage> table[] = {
        {"af", SystemLanguage::Afrikaans},  {"ar", SystemLanguage::Arabic},     {"eu", SystemLanguage::Basque},
        {"be", SystemLanguage::Belarusian}, {"bg", SystemLanguage::Bulgarian},  {"ca", SystemLanguage::Catalan},
        {"cs", SystemLanguage::Czech},      {"da", SystemLanguage::Danish},     {"nl", SystemLanguage::Dutch},
        {"en", SystemLanguage::English},    {"et", SystemLanguage::Estonian},   {"fo", SystemLanguage::Faroese},
        {"fi", SystemLanguage::Finnish},    {"fr", SystemLanguage::French},     {"de", SystemLanguage::German},
        {"el", SystemLanguage::Greek},      {"he", SystemLanguage::Hebrew},     {"hu", SystemLanguage::Hungarian},
        {"is", SystemLanguage::Icelandic},  {"id", SystemLanguage::Indonesian}, {"it", SystemLanguage::Italian},
        {"ja", SystemLanguage::Japanese},   {"ko", SystemLanguage::Korean},     {"lv", SystemLanguage::Latvian},
        {"lt", SystemLanguage::Lithuanian}, {"nb", SystemLanguage::Norwegian},  {"no", SystemLanguage::Norwegian},
        {"pl", SystemLanguage::Polish},     {"pt", SystemLanguage::Portuguese}, {"ro", SystemLanguage::Romanian},
        {"ru", SystemLanguage::Russian},    {"sh", SystemLanguage::SerboCroatian}, {"sr", SystemLanguage::SerboCroatian},
        {"hr", SystemLanguage::SerboCroatian}, {"sk", SystemLanguage::Slovak}, {"sl", SystemLanguage::Slovenian},
        {"es", SystemLanguage::Spanish},    {"sv", SystemLanguage::Swedish},    {"th", SystemLanguage::Thai},
        {"tr", SystemLanguage::Turkish},    {"uk", SystemLanguage::Ukrainian},  {"vi", SystemLanguage::Vietnamese},
    };
    for (auto& [code, value] : table)
        if (lang == code) return value;
    return SystemLanguage::Unknown;
}

SystemLanguage SystemInfo::systemLanguage() { return Facts().systemLanguage; }
const std::string& SystemInfo::deviceModel() { return Facts().deviceModel; }
const std::string& SystemInfo::deviceName() { return Facts().deviceName; }
const std::string& SystemInfo::operatingSystem() { return Facts().operatingSystem; }
const std::string& SystemInfo::processorType() { return Facts().processorType; }
int32_t SystemInfo::processorCount() { return Facts().processorCount; }
int32_t SystemInfo::processorFrequency() { return Facts().processorFrequency; }
int32_t SystemInfo::systemMemorySize() { return Facts().systemMemorySize; }
const std::string& SystemInfo::deviceBrand() { return Facts().deviceBrand; }
int32_t SystemInfo::platformApiLevel() { return Facts().platformApiLevel; }
// Replaces every fact at once: a field the caller left at its default does not keep the machine's
// value.
void SystemInfo::Override(const SystemFacts& facts) { Facts() = facts; }
void SystemInfo::Reset() { Facts() = ReadMachine(); }
const SystemFacts& SystemInfo::facts() { return Facts(); }

}  // namespace engine
