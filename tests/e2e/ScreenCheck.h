#pragma once
// Screenshots of the end-to-end runs checked against the scenes and
// templates that drew them: the PNG read with libpng itself (not the
// engine's image code under test), screen boxes placed from a template's
// rect transforms, canvas scale factors and colour shares of regions.
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "LauncherRun.h"

namespace e2e {

using nlohmann::json;

// The launcher's default screen.
constexpr int kScreenW = 960;
constexpr int kScreenH = 540;


struct Rgb {
    int r = 0, g = 0, b = 0;
};

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // top row first
    Rgb At(int x, int y) const {
        const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
        return {p[0], p[1], p[2]};
    }
};

// Read with libpng itself, not the engine's image code under test.
inline bool ReadPng(const fs::path& file, Picture& out, std::string& error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) {
        error = image.message;
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    out.width = int(image.width);
    out.height = int(image.height);
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
        error = image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

// A screen rectangle in pixels, y down from the top row.
struct Box {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    Box Inset(double d) const { return {x0 + d, y0 + d, x1 - d, y1 - d}; }
    bool Contains(double x, double y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
    bool Inside(const Box& o) const { return x0 >= o.x0 && x1 <= o.x1 && y0 >= o.y0 && y1 <= o.y1; }
    bool Empty() const { return x1 <= x0 || y1 <= y0; }
};

inline std::ostream& operator<<(std::ostream& os, const Box& b) {
    return os << "[" << b.x0 << "," << b.y0 << " - " << b.x1 << "," << b.y1 << "]";
}

// A template (prefab JSON) and the placement of its objects on a screen:
// the root fills the screen, rect transforms place their children by anchors,
// offsets and pivot, offsets (none unless given) scaled by the canvas scale
// factor.
class Template {
public:
    explicit Template(const fs::path& file) : doc_(json::parse(ReadFile(file), nullptr, false)) {}
    bool valid() const { return doc_.is_object() && doc_.contains("objects"); }

    // The objects from the root down to the first one of that name, or a
    // trailing part of the hierarchy path ("GeneralDialog/OkBtn").
    std::vector<const json*> Path(const std::string& name) const {
        std::vector<std::string> parts;
        for (size_t at = 0;;) {
            const size_t slash = name.find('/', at);
            parts.push_back(name.substr(at, slash - at));
            if (slash == std::string::npos) break;
            at = slash + 1;
        }
        std::vector<const json*> chain;
        for (const json& o : doc_["objects"])
            if (Find(o, parts, chain)) return chain;
        return {};
    }

    const json* Component(const json& object, const std::string& type) const {
        if (object.contains("components"))
            for (const json& c : object["components"])
                if (c.value("type", "") == type) return &c;
        return nullptr;
    }

    // Any component of that type anywhere in the template.
    const json* AnyComponent(const std::string& type) const {
        const json* found = nullptr;
        for (const json& o : doc_["objects"])
            Walk(o, [&](const json& n) {
                if (!found) found = Component(n, type);
            });
        return found;
    }

    // The name ("parent/child") of the first object under `parent`, depth
    // first, that carries a component of that type; empty for none.
    std::string FirstUnder(const std::string& parent, const std::string& type) const {
        const auto chain = Path(parent);
        if (chain.empty() || !chain.back()->contains("children")) return {};
        std::string found;
        for (const json& c : (*chain.back())["children"])
            Walk(c, [&](const json& n) {
                if (found.empty() && Component(n, type)) found = parent + "/" + n.value("name", "");
            });
        return found;
    }

    Box Place(const std::string& name, double scale) const {
        const auto chain = Path(name);
        if (chain.empty()) return {};
        // Work y up (the anchors' sense), turn it round at the end.
        double x0 = 0, y0 = 0, x1 = kScreenW, y1 = kScreenH;
        for (const json* o : chain) {
            const json& t = (*o)["transform"];
            if (!t.value("rect", false)) continue;
            const json f = t.value("fields", json::object());
            const auto v = [&](const char* key, double dx, double dy) {
                const json e = f.value(key, json::object());
                return std::array<double, 2>{e.value("x", dx), e.value("y", dy)};
            };
            const auto amin = v("anchorMin", 0.5, 0.5), amax = v("anchorMax", 0.5, 0.5);
            // Offsets not given count as none: the panel and dialog code fit
            // these objects to their parents, as their anchors say.
            const auto pos = v("anchoredPosition", 0, 0), size = v("sizeDelta", 0, 0),
                       pivot = v("pivot", 0.5, 0.5);
            const double w = x1 - x0, h = y1 - y0;
            const double nx0 = x0 + amin[0] * w + (pos[0] - size[0] * pivot[0]) * scale;
            const double ny0 = y0 + amin[1] * h + (pos[1] - size[1] * pivot[1]) * scale;
            const double nx1 = x0 + amax[0] * w + (pos[0] + size[0] * (1 - pivot[0])) * scale;
            const double ny1 = y0 + amax[1] * h + (pos[1] + size[1] * (1 - pivot[1])) * scale;
            x0 = nx0, y0 = ny0, x1 = nx1, y1 = ny1;
        }
        return {x0, kScreenH - y1, x1, kScreenH - y0};
    }

    // The colour of a graphic's m_Color (white when not given), as bytes.
    static Rgb GraphicColour(const json* component) {
        json c = json::object();
        if (component && component->contains("fields"))
            c = (*component)["fields"].value("m_Color", json::object());
        const auto byte = [&](const char* k) {
            return int(std::lround(std::clamp(c.value(k, 1.0), 0.0, 1.0) * 255));
        };
        return {byte("r"), byte("g"), byte("b")};
    }

private:
    static bool Find(const json& o, const std::vector<std::string>& parts, std::vector<const json*>& chain) {
        chain.push_back(&o);
        if (o.value("name", "") == parts.back() && chain.size() >= parts.size()) {
            bool tail = true;
            for (size_t i = 0; i < parts.size(); ++i)
                if ((*chain[chain.size() - parts.size() + i]).value("name", "") != parts[i]) tail = false;
            if (tail) return true;
        }
        if (o.contains("children"))
            for (const json& c : o["children"])
                if (Find(c, parts, chain)) return true;
        chain.pop_back();
        return false;
    }
    template <class F>
    static void Walk(const json& o, F&& f) {
        f(o);
        if (o.contains("children"))
            for (const json& c : o["children"]) Walk(c, f);
    }

    json doc_;
};

// The factor a canvas scaler gives the screen (constant pixel size: its own
// factor; scale with screen size: the width/height match of the reference).
inline double ScaleFactor(const json* scaler) {
    if (!scaler) return 1;
    const json f = scaler->value("fields", json::object());
    if (f.value("m_UiScaleMode", 0) != 1) return f.value("m_ScaleFactor", 1.0);
    const json ref = f.value("m_ReferenceResolution", json{{"x", 800}, {"y", 600}});
    const double lw = std::log2(kScreenW / ref.value("x", 800.0)),
                 lh = std::log2(kScreenH / ref.value("y", 600.0));
    switch (f.value("m_ScreenMatchMode", 0)) {
        case 1:
            return std::min(kScreenW / ref.value("x", 800.0), kScreenH / ref.value("y", 600.0));
        case 2:
            return std::max(kScreenW / ref.value("x", 800.0), kScreenH / ref.value("y", 600.0));
        default: {
            const double m = f.value("m_MatchWidthOrHeight", 0.0);
            return std::exp2(lw + (lh - lw) * m);
        }
    }
}

inline bool Near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

// The share of the pixels of `box`, outside every box of `holes`, that are
// near `colour`; -1 when no pixel is left.
inline double Share(const Picture& pic, const Box& box, Rgb colour, const std::vector<Box>& holes = {},
             int tolerance = 12) {
    size_t total = 0, near = 0;
    for (int y = std::max(0, int(std::ceil(box.y0))); y < std::min(pic.height, int(box.y1)); ++y)
        for (int x = std::max(0, int(std::ceil(box.x0))); x < std::min(pic.width, int(box.x1)); ++x) {
            bool hole = false;
            for (const Box& h : holes) hole = hole || h.Contains(x + 0.5, y + 0.5);
            if (hole) continue;
            ++total;
            if (Near(pic.At(x, y), colour, tolerance)) ++near;
        }
    return total ? double(near) / double(total) : -1;
}

inline std::ostream& operator<<(std::ostream& os, Rgb c) {
    return os << "rgb(" << c.r << "," << c.g << "," << c.b << ")";
}

}  // namespace e2e
