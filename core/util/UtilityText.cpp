/*
 * Builds short display texts from lists, durations, sizes and type information. The functions keep
 * no state; the rt::Type overload of GetTypeName passes the three registered names to the string
 * version, which does the rewriting.
 */
#include "core/util/UtilityText.h"

#include "runtime/Object.h"
#include "runtime/Type.h"

namespace Utility {

std::vector<std::string> SplitURL(std::string_view text) {
    std::vector<std::string> out;
    size_t start = 0;
    // Equality lets the end of the text be handled as a last piece. In "a,,b" the starts are 0, 2
    // and 3; the piece at 2 is empty and skipped, and start 5 ends the loop.
    while (start <= text.size()) {
        size_t at = text.find(',', start);
        if (at == std::string_view::npos) at = text.size();
        if (at > start) out.emplace_back(text.substr(start, at - start));
        start = at + 1;
    }
    return out;
}

std::string UnionURL(const std::vector<std::string>& urls) {
    if (urls.size() == 1) return urls.front();
    std::string out;
    for (size_t i = 0; i < urls.size(); ++i) {
        if (i) out += ',';
        out += urls[i];
    }
    return out;
}

std::string TimeToText(int64_t time, bool showMiniute) {
    // 7 seconds gives "00:07" with the flag and "7" without it.
    if (time < 60) return showMiniute ? rt::Format("00:{0:D2}", time) : rt::ToString(time);
    if (time < 3600) return rt::Format("{0:D2}:{1:D2}", time / 60, time % 60);
    // 3725 seconds gives "01:02:05". Hours do not wrap into days, so 360000 gives "100:00:00".
    return rt::Format("{0:D2}:{1:D2}:{2:D2}", time / 3600, time % 3600 / 60, time % 60);
}

std::string TimeToHHmmText(int64_t time) { return rt::Format("{0:D2}:{1:D2}", time / 3600, time % 3600 / 60); }

std::string ToMb(int64_t bytes) {
    // The limit is inclusive: 1024 is still shown in bytes, while 1536 becomes "1.5k".
    if (bytes <= 1024) return rt::Format("{0} b", bytes);
    const float k = static_cast<float>(bytes) / 1024.0f;
    if (k < 1024.0f) return rt::ToString(k, "F1") + "k";
    return rt::ToString(static_cast<float>(bytes) / 1048576.0f, "F2") + "m";
}

std::string GetTypeName(std::string_view nameSpace, std::string_view name, std::string_view fullName) {
    if (nameSpace == EngineRootNamespace) return std::string(fullName);  // engine types in full, as they are
    std::string text = nameSpace.empty() ? std::string(fullName) : std::string(nameSpace).append(".").append(name);

    // The last '[' is the inner one of "[[", so the argument begins one character after it and
    // runs to the first comma.
    const size_t s = text.rfind('[');
    if (s == std::string::npos) return text;
    // A generic instance: "Name`1[[Arg, Module]]". Other bracketed names
    // (arrays, several arguments) are shown as they are.
    const size_t arity = text.rfind("`1");
    const size_t comma = text.find(',', s);
    // A name such as "Item[]" has neither marker and is returned unchanged.
    if (arity == std::string::npos || comma == std::string::npos) return text;
    std::string out = rt::Format("{0}<{1}>", std::string_view(text).substr(0, arity),
                                 std::string_view(text).substr(s + 1, comma - s - 1));
    for (char& c : out)
        if (c == '+') c = '.';
    return out;
}

std::string GetTypeName(const rt::Type* type) {
    return type ? GetTypeName(type->Namespace(), type->Name(), type->FullName()) : "null";
}

std::string GetTargetInfo(const rt::Object& target) {
    if (target.IsNull()) return "null";
    return rt::Format("type:{0} value:{1}", target.GetType()->Name(), target.ToString());
}

}  // namespace Utility
