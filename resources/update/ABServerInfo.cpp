/*
 * Turns the text of a server-info file into an ABServerInfo record and publishes it as the current
 * one. LoadDefault picks the bytes and InitCurrent hands them to Init, which splits them into
 * lines and sends each either to IsSelf, as a condition, or to ParserLine, as a setting.
 * ParserLine tries the JSON-valued fields first, then the registered fields, then customValues, so
 * the type registration has to run before a file is read. Url prefixes and placeholder versions
 * are resolved after the last line, and the finished record is swapped in under a mutex. Errors
 * are contained at the smallest level that can be dropped: a patch entry, a line, then the whole
 * file.
 */
#include "resources/update/ABServerInfo.h"

#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "core/log/Log.h"
#include "core/util/Str2Enum.h"
#include "engine/loop/Application.h"
#include "resources/packs/FileSys.h"
#include "resources/packs/ResourcesPath.h"
#include "resources/packs/StreamingAssetLoad.h"
#include "resources/transfer/HttpFactory.h"
#include "runtime/Builder.h"
#include "runtime/Format.h"
#include "runtime/Number.h"
#include "runtime/Stream.h"
#include "runtime/TypeErrors.h"

// The strings registered here are the setting names a file line can use, so their spelling is part
// of the file format. loadHotDlls, customValues, programs and patchs are absent because
// SetJsonField takes them before the registry is asked. skippedPatches is absent too, which keeps
// a file line from writing it.
DURU_REGISTER_TYPES(RegisterABServerInfo) {
    using BF::ABServerInfo;
    // An assetType line is converted by these names, so "assetType=Smart" needs the entry "Smart"
    // to exist here.
    rt::Enum<ABServerInfo::AssetType>(m, "BF.ABServerInfo+AssetType")
        .Value("Pack", ABServerInfo::AssetType::Pack)
        .Value("Microend", ABServerInfo::AssetType::Microend)
        .Value("Smart", ABServerInfo::AssetType::Smart);
    rt::Class<ABServerInfo>(m, "BF.ABServerInfo")
        .StaticField("sdk_channel", &ABServerInfo::sdk_channel)
        .StaticField("sdk_appId", &ABServerInfo::sdk_appId)
        .Field("assetType", &ABServerInfo::assetType)
        .Field("update_dll_url", &ABServerInfo::update_dll_url)
        .Field("update_dll_md5", &ABServerInfo::update_dll_md5)
        .Field("skipUpdate", &ABServerInfo::skipUpdate)
        .Field("isQuietUpdate", &ABServerInfo::isQuietUpdate)
        .Field("isReview", &ABServerInfo::isReview)
        .Field("isBanShu", &ABServerInfo::isBanShu)
        .Field("isMicroendDownAll", &ABServerInfo::isMicroendDownAll)
        .Field("microend_url", &ABServerInfo::microend_url)
        .Field("microend_data_url", &ABServerInfo::microend_data_url)
        .Field("isDownMicroendData", &ABServerInfo::isDownMicroendData)
        .Field("complete_data_url", &ABServerInfo::complete_data_url)
        .Field("forceEditorSDK", &ABServerInfo::forceEditorSDK)
        .Field("window_title", &ABServerInfo::window_title)
        .Field("reportUpdatepPocess", &ABServerInfo::reportUpdatepPocess)
        .Field("appent_servers", &ABServerInfo::appent_servers)
        .Field("agent", &ABServerInfo::agent)
        .Field("version", &ABServerInfo::version)
        .Field("channel", &ABServerInfo::channel)
        .Field("loginURL", &ABServerInfo::loginURL)
        .Field("chargeURL", &ABServerInfo::chargeURL)
        .Field("showProgress", &ABServerInfo::showProgress)
        .Field("updataContent", &ABServerInfo::updataContent)
        .Field("mobileDataContent", &ABServerInfo::mobileDataContent)
        .Field("mobileDataBtn", &ABServerInfo::mobileDataBtn)
        .Field("mobileDataDowningContent", &ABServerInfo::mobileDataDowningContent)
        .Field("data_decompressing", &ABServerInfo::data_decompressing)
        .Field("data_check_crc32ing", &ABServerInfo::data_check_crc32ing)
        .Field("programTitle", &ABServerInfo::programTitle)
        .Field("programContent", &ABServerInfo::programContent)
        .Field("programBtn", &ABServerInfo::programBtn)
        .Field("isInstallApk", &ABServerInfo::isInstallApk)
        .Field("mobileTitle", &ABServerInfo::mobileTitle)
        .Field("mobileContent", &ABServerInfo::mobileContent)
        .Field("mobileBtn", &ABServerInfo::mobileBtn)
        .Field("errorTitle", &ABServerInfo::errorTitle)
        .Field("errorContent", &ABServerInfo::errorContent)
        .Field("errorBtn", &ABServerInfo::errorBtn)
        .Field("replaceSystemLanguage", &ABServerInfo::replaceSystemLanguage)
        .Field("showGMPanel", &ABServerInfo::showGMPanel)
        .Field("openReportData", &ABServerInfo::openReportData)
        .Field("logFtpURL", &ABServerInfo::logFtpURL)
        .Field("resContent", &ABServerInfo::resContent)
        .Field("instalContent", &ABServerInfo::instalContent)
        .Field("uncompressPatch", &ABServerInfo::uncompressPatch)
        .Field("installApkContent", &ABServerInfo::installApkContent)
        .Field("enterContent", &ABServerInfo::enterContent)
        .Field("isUseOrrinHttp", &ABServerInfo::isUseOrrinHttp)
        .Field("update_url_prefix", &ABServerInfo::update_url_prefix)
        .StaticMethod("ReadText", +[](rt::ArrayOf<uint8_t> bytes) {
            // A null array is read as no bytes.
            return BF::ABServerInfo::ReadText(bytes ? std::span<const uint8_t>(bytes.Span()) : std::span<const uint8_t>());
        });
}

namespace BF {

namespace {

using json = nlohmann::json;

// Guards the pointer g_current and not the record behind it; readers use the record after the lock
// is gone, so a published record must not be changed.
std::mutex g_currentMutex;
// Null until SetCurrent stores a record or current() makes the default one.
rt::Ref<ABServerInfo> g_current;

const rt::Type* InfoType() { return rt::TypeOf<rt::Ref<ABServerInfo>>(); }

// Returns views into `text`, which must outlive them unchanged. Empty lines are kept because Init
// finds the language code by its position, and a final line break adds no extra line:
// "a\r\n\r\nb\n" gives "a", "" and "b".
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t i = 0;
    while (i < text.size()) {
        size_t end = text.find_first_of("\r\n", i);
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(text.substr(i, end - i));
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
        i = end + 1;
    }
    return lines;
}

// substr stops at the end of `s`, so a text shorter than the prefix compares unequal instead of
// reading past its end.
bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// A JSON value matches a text: a string equal to it, or an array with such a string.
bool IsStringEquip(const json& value, const std::string& text) {
    if (value.is_string()) return value.get_ref<const std::string&>() == text;
    if (value.is_array()) {
        for (const json& e : value)
            if (e.is_string() && e.get_ref<const std::string&>() == text) return true;
    }
    // Numbers, null and objects match nothing, so a condition has to write its values as strings.
    return false;
}

// Being noreturn lets JsonInt end on this call without a return value.
[[noreturn]] void Bad(const std::string& what) { throw rt::FormatError(what); }

// JSON from the file, with its nesting bounded before the parser sees it (a
// line of ten thousand "[" must not exhaust the stack anywhere).
constexpr int kMaxJsonDepth = 64;
// Scans for brackets outside string literals and throws at the 65th open level, before json::parse
// runs. The escape flag keeps a \" from ending a string early. For {"a":"[["} the depth reaches 1,
// since the two "[" are text.
json ParseJson(const std::string& text) {
    int depth = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonDepth) Bad("JSON nested deeper than 64 levels");
        } else if (c == ']' || c == '}') {
            // Brackets that do not pair up are left to json::parse, which throws on them.
            --depth;
        }
    }
    return json::parse(text);
}

// Makes a missing key and an explicit JSON null look the same to the readers below. The shared
// static null keeps the returned reference valid when the key is missing; otherwise it points into
// `object`, which must stay alive.
const json& Member(const json& object, const char* key) {
    static const json none;
    auto it = object.find(key);
    return it == object.end() ? none : *it;
}
// Null or missing gives an empty string; another type throws instead of being converted. `key`
// only serves the error text.
std::string JsonString(const json& v, const char* key) {
    if (v.is_null()) return {};
    if (!v.is_string()) Bad(std::string("\"") + key + "\" is not a string");
    return v.get<std::string>();
}
// Keeps "no version" apart from a version of zeros, which Init treats specially for programs.
// Exceptions from parsing the text go to the caller: ToPatch rewords them, ToProgram lets them
// pass.
std::optional<Version> JsonVersion(const json& v) {
    if (v.is_null()) return std::nullopt;
    if (!v.is_string()) Bad("\"version\" is not a string");
    return Version(v.get_ref<const std::string&>());
}
// Range-checks before narrowing, so a value is never truncated. The parser stores non-negative
// integers as unsigned, hence the two branches. For uint32_t, 4294967295 is accepted, while
// 4294967296, -1 and 1.0 all fall through to Bad; null gives 0.
template <class Int>
Int JsonInt(const json& v, const char* key) {
    if (v.is_null()) return 0;
    if (v.is_number_unsigned()) {
        const auto u = v.get<uint64_t>();
        if (u <= uint64_t(std::numeric_limits<Int>::max())) return Int(u);
    } else if (v.is_number_integer()) {
        const auto i = v.get<int64_t>();
        if (i >= int64_t(std::numeric_limits<Int>::min()) && i <= int64_t(std::numeric_limits<Int>::max())) return Int(i);
    }
    Bad(std::string("\"") + key + "\" is not a number of its range");
}
// Null or missing gives false; the numbers 0 and 1 are not taken as bools and throw.
bool JsonBool(const json& v, const char* key) {
    if (v.is_null()) return false;
    if (!v.is_boolean()) Bad(std::string("\"") + key + "\" is not a bool");
    return v.get<bool>();
}

// Builds one patch or throws; SetJsonField catches the throw and skips just that entry. Only
// `size` is required, as the other keys fall back to empty, none, 0 or false when missing.
PatchVersionCheck::Data ToPatch(const json& o) {
    if (!o.is_object()) Bad("a patch is not an object");
    PatchVersionCheck::Data d;
    d.type = JsonString(Member(o, "type"), "type");
    // Rewords the version parser's exceptions so that the skip message names the key at fault.
    try {
        d.version = JsonVersion(Member(o, "version"));
    } catch (const std::out_of_range&) {
        Bad("\"version\" has a part above int32");
    } catch (const std::invalid_argument&) {
        Bad("\"version\" is not a version");
    }
    d.url = JsonString(Member(o, "url"), "url");
    d.crc32 = JsonInt<uint32_t>(Member(o, "crc32"), "crc32");
    // A missing size reads as 0 and is therefore refused by the check below; the upper bound is
    // 2147483647.
    d.size = JsonInt<int32_t>(Member(o, "size"), "size");
    // A download of no bytes (or fewer) is no patch: its size is wrong.
    if (d.size <= 0) Bad("\"size\" is not above 0");
    d.isZip = JsonBool(Member(o, "isZip"), "isZip");
    return d;
}

// How a skipped entry is named in its error line: its place, and its url
// and version when they read as text.
std::string PatchEntryName(const json& o, size_t index) {
    // The index is the entry's place in its own line's array, starting at 0. The result looks like
    // "patchs[2] url:a.zip version:1.0.3"; values that are not strings are left out, so naming a
    // malformed entry does not throw again.
    std::string name = "patchs[" + std::to_string(index) + "]";
    if (!o.is_object()) return name;
    const json& url = Member(o, "url");
    const json& version = Member(o, "version");
    if (url.is_string()) name += " url:" + url.get<std::string>();
    if (version.is_string()) name += " version:" + version.get<std::string>();
    return name;
}

// Null is a legal entry and gives none, which stays in the map under its key. A program without a
// version keeps none there, and Init does not fill that in.
std::optional<ProgramVersion::Data> ToProgram(const json& o) {
    if (o.is_null()) return std::nullopt;
    if (!o.is_object()) Bad("a program is not an object");
    ProgramVersion::Data d;
    d.version = JsonVersion(Member(o, "version"));
    d.url = JsonString(Member(o, "url"), "url");
    d.text = JsonString(Member(o, "text"), "text");
    d.md5 = JsonString(Member(o, "md5"), "md5");
    return d;
}

// The JSON-valued fields: a map gets the parsed entries set into it, a list
// the parsed elements appended, a none field the parsed value. The whole
// value is mapped before the field changes, so a bad value changes nothing.
bool SetJsonField(ABServerInfo& info, const std::string& name, const std::string& value) {
    // Repeated lines add to the list. A "clears" condition may have reset the field to none, so it
    // is created again before the insert; the other three branches do the same. A null element
    // becomes an empty string.
    if (name == "loadHotDlls") {
        const json j = ParseJson(value);
        if (!j.is_array()) Bad("loadHotDlls is not an array");
        std::vector<std::string> items;
        for (const json& e : j) items.push_back(JsonString(e, "loadHotDlls"));
        if (!info.loadHotDlls) info.loadHotDlls.emplace();
        info.loadHotDlls->insert(info.loadHotDlls->end(), items.begin(), items.end());
    } else if (name == "customValues") {
        const json j = ParseJson(value);
        if (!j.is_object()) Bad("customValues is not an object");
        std::map<std::string, std::string> items;
        for (auto it = j.begin(); it != j.end(); ++it) items[it.key()] = JsonString(it.value(), "customValues");
        if (!info.customValues) info.customValues.emplace();
        // A later line overwrites equal keys and keeps the rest. ParserLine stores unknown setting
        // names in this same map, so the two sources can replace each other's values.
        for (auto& [k, v] : items) (*info.customValues)[k] = v;
    } else if (name == "programs") {
        const json j = ParseJson(value);
        if (!j.is_object()) Bad("programs is not an object");
        std::map<std::string, std::optional<ProgramVersion::Data>> items;
        // Unlike in a patch list, one bad program throws out of the loop and drops the whole line.
        for (auto it = j.begin(); it != j.end(); ++it) items[it.key()] = ToProgram(it.value());
        if (!info.programs) info.programs.emplace();
        // A null entry in a later line replaces an earlier program of the same key with none.
        for (auto& [k, v] : items) (*info.programs)[k] = v;
    } else if (name == "patchs") {
        const json j = ParseJson(value);
        if (!j.is_array()) Bad("patchs is not an array");
        // A bad entry is skipped alone, with one error line naming it.
        std::vector<PatchVersionCheck::Data> items;
        // Counts skipped entries too, so the number in the message matches the place in the file.
        size_t index = 0;
        for (const json& e : j) {
            try {
                items.push_back(ToPatch(e));
            } catch (const std::exception& bad) {
                const std::string text = PatchEntryName(e, index) + ": " + bad.what();
                Log::Error("ABServerInfo: patch entry skipped, " + text);
                info.skippedPatches.push_back(text);
            }
            ++index;
        }
        // Runs even if no entry was usable: "patchs=[]" turns none into an empty list.
        if (!info.patchs) info.patchs.emplace();
        // Entries of several patchs lines are joined in file order without removing duplicates; a
        // condition with "clears" is the way to replace the list.
        info.patchs->insert(info.patchs->end(), items.begin(), items.end());
    } else {
        // Tells ParserLine that the name is not JSON-valued and should be looked up in the
        // registry.
        return false;
    }
    return true;
}

// Resets to none, not to the declared defaults, which for loadHotDlls and customValues are empty
// containers. Returns false for other names so that ClearField goes on to the registry.
bool ClearJsonField(ABServerInfo& info, const std::string& name) {
    if (name == "loadHotDlls") info.loadHotDlls.reset();
    else if (name == "customValues") info.customValues.reset();
    else if (name == "programs") info.programs.reset();
    else if (name == "patchs") info.patchs.reset();
    else return false;
    return true;
}

// An empty url means none and must stay empty, or it would turn into the bare prefix. The parts
// are joined without a separator, so the prefix has to bring its own: "base/" and "a.zip" give
// "base/a.zip".
void Prefix(const std::string& prefix, std::string& url) {
    if (!url.empty() && !StartsWith(url, "http")) url = prefix + url;
}

}  // namespace

std::string ABServerInfo::DefaultServerList() { return "http://127.0.0.1/tq/ad/ServerList.json"; }

// The default record is stored, so later calls return the same one until SetCurrent replaces it.
// The returned reference keeps a record alive for its reader after such a replacement.
rt::Ref<ABServerInfo> ABServerInfo::current() {
    std::lock_guard lock(g_currentMutex);
    if (!g_current) g_current = rt::New<ABServerInfo>();
    return g_current;
}

void ABServerInfo::SetCurrent(rt::Ref<ABServerInfo> info) {
    // Declared outside the locked block so that, if this was the last reference, the former record
    // is destroyed after the mutex is released.
    rt::Ref<ABServerInfo> old;
    {
        std::lock_guard lock(g_currentMutex);
        old = std::exchange(g_current, std::move(info));
    }
}

// None means the key is absent or the map was cleared; a key set to nothing gives an empty string
// instead.
std::optional<std::string> ABServerInfo::GetCustom(const std::string& key) const {
    if (!customValues) return std::nullopt;
    auto it = customValues->find(key);
    if (it == customValues->end()) return std::nullopt;
    return it->second;
}

std::string ABServerInfo::ReadText(std::span<const uint8_t> bytes) {
    size_t start = 0;
    if (bytes.size() > 2 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) start = 3;
    return std::string(reinterpret_cast<const char*>(bytes.data()) + start, bytes.size() - start);
}

// A setting takes one line, so line breaks inside a text are written as \n or \r and become real
// characters here. Other sequences and a final backslash stay as they are. A doubled backslash is
// no escape: \\n yields a backslash followed by a line break.
std::string ABServerInfo::Check(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size() && (value[i + 1] == 'n' || value[i + 1] == 'r')) {
            out += value[i + 1] == 'n' ? '\n' : '\r';
            ++i;
        } else {
            out += value[i];
        }
    }
    return out;
}

// Picks a segment from a text such as "[0:Hi][1:Bonjour]": current code 1 gives "Bonjour"; current
// code 5 with default 0 gives "Hi". A text not enclosed in brackets has no language variants and
// is returned whole. `n` is the bracket depth, and only a "]" at depth 1 closes a segment.
std::optional<std::string> ABServerInfo::ReadTextByLang(const std::string& text, int32_t currentCode,
                                                        int32_t defaultCode) {
    if (text.empty() || text.front() != '[' || text.back() != ']') return text;
    int n = 0;
    std::string buffer;
    std::optional<std::string> fallback;
    for (char c : text) {
        if (c == '[') {
            if (n == 0) {
                n = 1;
                continue;
            }
            // Inner brackets belong to the text: "[1:press [OK]]" gives "press [OK]".
            buffer += c;
            ++n;
        } else if (c == ']') {
            if (n != 1) {
                buffer += c;
                --n;
                continue;
            }
            n = 0;
            // The first colon ends the code, so the text after it may contain more colons.
            const size_t colon = buffer.find(':');
            if (colon == std::string::npos) {
                Log::Error("text:{0} 多语言格式配置出错!", text);
                // A segment without a colon gives up on variants: the raw text is returned,
                // brackets included, even if a default was already found.
                return text;
            }
            int32_t code = 0;
            if (!rt::TryParseInt32(std::string_view(buffer).substr(0, colon), code))
                throw rt::FormatError("Input string was not in a correct format.");
            // The current language returns at once, so segments after it are not examined; the
            // default is only remembered, because the current one may still follow.
            if (code == currentCode) return buffer.substr(colon + 1);
            if (code == defaultCode) fallback = buffer.substr(colon + 1);
            buffer.clear();
        } else {
            // Characters between two segments land here as well and become part of the next
            // segment's code.
            buffer += c;
        }
    }
    return fallback;
}

void ABServerInfo::ClearField(ABServerInfo& info, const std::string& fieldName) {
    // Comes first because these fields are not registered and the lookup below would report them
    // as unknown.
    if (ClearJsonField(info, fieldName)) return;
    const rt::FieldInfo* field = InfoType()->GetField(fieldName);
    if (!field || !field->IsPublic()) {
        Log::Error("fieldName:" + fieldName + " not find!");
        return;
    }
    field->SetValue(rt::Object(rt::Ref<ABServerInfo>(&info)), rt::Object());
}

// Each known key present must match, and an array matches if one of its strings does.
// {"sdk_channel":["a","b"],"version":"1.2.0"} asks for channel a or b and also version 1.2.0.
// Absent keys set no limit, so {} applies to everyone, and unknown keys are ignored.
bool ABServerInfo::IsSelf(const std::string& line, ABServerInfo& info, const ProgramConfig& pcd) {
    const json j = ParseJson(line);
    if (!j.is_object()) throw rt::FormatError("a condition line is not a JSON object");
    if (j.empty()) return true;
    const std::pair<const char*, std::string> keys[] = {
        {"packType", pcd.packType},
        {"version", pcd.version.ToString()},
        {"sdk_channel", sdk_channel},
        {"identifier", engine::Application::identifier()},
        {"sdk_appId", sdk_appId},
    };
    for (const auto& [key, own] : keys) {
        auto it = j.find(key);
        if (it != j.end() && !IsStringEquip(*it, own)) return false;
    }
    // Reached only when the keys matched, so another client's condition clears nothing. The
    // clearing acts on what earlier lines have set; the lines after it can then fill the fields
    // afresh.
    if (auto it = j.find("clears"); it != j.end()) {
        if (it->is_array()) {
            for (const json& name : *it)
                if (name.is_string()) ClearField(info, name.get<std::string>());
        } else if (it->is_string()) {
            ClearField(info, it->get<std::string>());
        }
    }
    return true;
}

void ABServerInfo::ParserLine(const std::string& line, ABServerInfo& value, int32_t langCode, int32_t defaultCode) {
    if (StartsWith(line, "###") || StartsWith(line, "//")) return;
    // Splits at the first "=", so the value may contain more of them: "loginURL=x?a=1" sets
    // loginURL to "x?a=1". Nothing is trimmed, so a space before the "=" becomes part of the name.
    const size_t eq = line.find('=');
    if (eq == std::string::npos) {
        Log::Error("{0} not contain '='!", line);
        return;
    }
    const std::string name = line.substr(0, eq);
    const std::string text = line.substr(eq + 1);
    // Must precede the registry lookup, otherwise these names would count as unknown and their
    // JSON would end up as plain text in customValues.
    if (SetJsonField(value, name, text)) return;
    const rt::FieldInfo* field = InfoType()->GetField(name);
    if (!field || !field->IsPublic()) {
        if (!value.customValues) value.customValues.emplace();
        (*value.customValues)[name] = text;
        return;
    }
    const rt::Object target{rt::Ref<ABServerInfo>(&value)};
    const rt::Type* type = field->FieldType();
    rt::Object boxed;
    if (type->Kind() == rt::TypeKind::String) {
        // Escapes are resolved before the language is picked, so they work inside segments. With
        // no segment for either code, the field becomes empty instead of keeping its default.
        boxed = rt::Object(ReadTextByLang(Check(text), langCode, defaultCode).value_or(std::string()));
    } else if (type->IsEnum()) {
        // The conversion logs an unknown name and gives the int 0: the line is then bad.
        boxed = Str2Enum::To(text, type);
        if (boxed.GetType() != type) throw rt::FormatError("Requested value '" + text + "' was not found.");
    } else if (type->PrimitiveKind() == rt::Prim::Bool) {
        // Only the first character counts: "0" is false and "1" is true, as is a word like
        // "false". An empty value has no first character and is refused.
        if (text.empty()) throw rt::IndexOutOfRangeException("Index was outside the bounds of the array.");
        boxed = rt::Object(text.front() != '0');
    } else if (type->PrimitiveKind() == rt::Prim::Int32) {
        int32_t n = 0;
        if (!rt::TryParseInt32(text, n)) throw rt::FormatError("Input string was not in a correct format.");
        boxed = rt::Object(n);
    } else {
        throw rt::NotSupportedException("field " + name + " has no text form");
    }
    // The field is written only after the conversion succeeded, so a bad line leaves its former
    // value in place.
    field->SetValue(target, boxed);
}

rt::Ref<ABServerInfo> ABServerInfo::Init(std::span<const uint8_t> bytes, int32_t langCode) {
    // Both live outside the try so that the handler can log the text, but only once it was
    // decoded.
    std::string text;
    bool decoded = false;
    try {
        const ProgramConfig& pcd = ProgramConfig::Default();
        auto info = rt::New<ABServerInfo>();
        text = ReadText(bytes);
        decoded = true;
        // The lines are views into `text`, so it must stay unchanged until the loop ends.
        const auto lines = SplitLines(text);
        if (lines.size() < 2) throw rt::ArgumentOutOfRangeException("line 2 is missing");
        int32_t defaultCode = 0;
        if (!rt::TryParseInt32(lines[1], defaultCode))
            throw rt::FormatError("Input string was not in a correct format.");
        // A langCode of 42 stands for the file's own default code.
        const int32_t lang = langCode == 42 ? defaultCode : langCode;
        // Settings before the first condition apply to every client.
        bool applies = true;
        for (size_t i = 2; i < lines.size(); ++i) {
            const std::string line(lines[i]);
            if (line.empty()) continue;
            try {
                // Each condition replaces the previous verdict, so conditions do not nest, and {}
                // switches settings on again. If IsSelf throws, the assignment does not happen and
                // the earlier verdict stays in force.
                if (line.front() == '{' && line.back() == '}') applies = IsSelf(line, *info, pcd);
                else if (applies) ParserLine(line, *info, lang, defaultCode);
            } catch (const std::exception& e) {
                Log::Error("line:" + line);
                Log::Exception(e);
                // A patch list that could not be read at all leaves its updates out too.
                if (line.starts_with("patchs="))
                    info->skippedPatches.push_back(std::string("the patchs line: ") + e.what());
            }
        }
        // Done after the loop so that update_url_prefix may stand anywhere in the file. Only the
        // addresses below get the prefix; others, such as complete_data_url and loginURL, stay as
        // written.
        if (!info->update_url_prefix.empty()) {
            const std::string& prefix = info->update_url_prefix;
            Prefix(prefix, info->update_dll_url);
            Prefix(prefix, info->microend_url);
            Prefix(prefix, info->microend_data_url);
            if (info->patchs)
                for (auto& p : *info->patchs) Prefix(prefix, p.url);
            if (info->programs)
                for (auto& [key, p] : *info->programs)
                    if (p) Prefix(prefix, p->url);
        }
        if (info->programs) {
            for (auto& [key, p] : *info->programs)
                if (p && p->version && *p->version == Version(0, 0, 0, 0)) p->version = pcd.version;
        }
        return info;
    } catch (const std::exception& e) {
        if (decoded) Log::Error("text:" + text);
        Log::Exception(e);
        return nullptr;
    }
}

// On failure the record that was current stays current.
bool ABServerInfo::InitCurrent(std::span<const uint8_t> bytes, int32_t langCode) {
    auto info = Init(bytes, langCode);
    if (!info) return false;
    // Read before the move below, which leaves `info` empty.
    const bool orrin = info->isUseOrrinHttp;
    SetCurrent(std::move(info));
    if (orrin) HttpFactory::SetDefaults();
    return true;
}

// The name is appended directly, so the base path has to end with its separator.
std::string ABServerInfo::save_file() { return ResourcesPath::LocalBasePath() + "ABServerInfo.txt"; }

// Prefers the saved copy. One that cannot be read is deleted, so the next start does not trip over
// it, and the built-in file is used instead.
void ABServerInfo::LoadDefault(int32_t lang) {
    const std::string file = save_file();
    std::optional<std::vector<uint8_t>> bytes;
    if (FileSys::Exists(file)) {
        try {
            bytes = FileSys::ReadAllBytes(file);
        } catch (const std::exception& e) {
            Log::Exception(e);
            // A failed delete is only logged, so the fallback below still runs.
            try {
                FileSys::Delete(file);
            } catch (const std::exception& e2) {
                Log::Exception(e2);
            }
        }
    }
    if (!bytes) bytes = StreamingAssetLoad::GetFileBytes("ABServerInfo.txt");
    if (!bytes) {
        // With neither file available, the next current() call creates a record of defaults.
        SetCurrent(nullptr);
        return;
    }
    try {
        InitCurrent(*bytes, lang);
    } catch (const std::exception& e) {
        Log::Exception(e);
        try {
            FileSys::Delete(file);
        } catch (const std::exception& e2) {
            Log::Exception(e2);
        }
    }
}

}  // namespace BF
