#include "runtime/Format.h"

#include <cstdio>

namespace rt {

namespace {

void AppendPrintf(std::string& out, const char* fmt, double v) {
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, fmt, v);
    if (n > 0) out.append(buf, static_cast<size_t>(n));
}

}  // namespace

std::string ToString(float v) {
    std::string s;
    AppendPrintf(s, "%.7g", v);
    return s;
}

std::string ToString(double v) {
    std::string s;
    AppendPrintf(s, "%.15g", v);
    return s;
}

std::string ToString(int64_t v) { return std::to_string(v); }

void FormatArg::AppendTo(std::string& out, std::string_view spec) const {
    (void)spec;
    switch (kind_) {
        case Kind::Null: break;
        case Kind::Bool: out += u_.b ? "True" : "False"; break;
        case Kind::Char: out += u_.c; break;
        case Kind::Int: out += std::to_string(u_.i); break;
        case Kind::UInt: out += std::to_string(u_.u); break;
        case Kind::Float: out += rt::ToString(u_.f); break;
        case Kind::Double: out += rt::ToString(u_.d); break;
        case Kind::String: out.append(u_.s.p, u_.s.n); break;
        case Kind::Custom: u_.custom.fn(out, u_.custom.p, spec); break;
    }
}

std::string FormatArg::ToString(std::string_view spec) const {
    std::string s;
    AppendTo(s, spec);
    return s;
}

void AppendFormat(std::string& out, std::string_view f, FormatArgs args) {
    size_t i = 0;
    while (i < f.size()) {
        char c = f[i];
        if (c == '}') {
            if (i + 1 < f.size() && f[i + 1] == '}') { out += '}'; i += 2; continue; }
            throw FormatError("Input string was not in a correct format.");
        }
        if (c != '{') { out += c; ++i; continue; }
        if (i + 1 < f.size() && f[i + 1] == '{') { out += '{'; i += 2; continue; }
        size_t close = f.find('}', i);
        if (close == std::string_view::npos) throw FormatError("Input string was not in a correct format.");
        std::string_view body = f.substr(i + 1, close - i - 1);
        size_t p = 0;
        size_t index = 0;
        bool any = false;
        while (p < body.size() && body[p] >= '0' && body[p] <= '9') { index = index * 10 + size_t(body[p] - '0'); ++p; any = true; }
        if (!any) throw FormatError("Input string was not in a correct format.");
        int align = 0;
        if (p < body.size() && body[p] == ',') {
            ++p;
            bool neg = p < body.size() && body[p] == '-';
            if (neg) ++p;
            bool digits = false;
            while (p < body.size() && body[p] >= '0' && body[p] <= '9') { align = align * 10 + (body[p] - '0'); ++p; digits = true; }
            if (!digits) throw FormatError("Input string was not in a correct format.");
            if (neg) align = -align;
        }
        std::string_view spec;
        if (p < body.size() && body[p] == ':') { spec = body.substr(p + 1); p = body.size(); }
        if (p != body.size()) throw FormatError("Input string was not in a correct format.");
        if (index >= args.size()) throw FormatError("Index (zero based) must be greater than or equal to zero and less than the size of the argument list.");
        std::string text = args[index].ToString(spec);
        size_t width = static_cast<size_t>(align < 0 ? -align : align);
        if (align > 0 && text.size() < width) out.append(width - text.size(), ' ');
        out += text;
        if (align < 0 && text.size() < width) out.append(width - text.size(), ' ');
        i = close + 1;
    }
}

std::string FormatArray(std::string_view format, FormatArgs args) {
    std::string out;
    AppendFormat(out, format, args);
    return out;
}

}  // namespace rt
