/*
 * Collects device facts into static fields and derives a performance class from them. Init drives
 * the work: it reads the Java build fields and the processor name first, because Config then
 * compares exactly those two values with the rule table. Config opens and reads the table and
 * leaves the row matching to Match; when it finds no class, Init falls back to the processor
 * frequency. The stopwatch at the end is independent of this and works on two marks, the start and
 * the last reading.
 */
#include "app/startup/device/DeviceInfo.h"

#include <sstream>
#include <stdexcept>

#include "core/log/Log.h"
#include "core/tables/CsvReader.h"
#include "device/DeviceFiles.h"
#include "device/Java.h"
#include "device/Network.h"
#include "engine/log/EngineLog.h"
#include "engine/system/SystemInfo.h"
#include "resources/packs/ResourcesPack.h"
#include "runtime/DateTime.h"
#include "runtime/Format.h"
#include "runtime/Number.h"

namespace BF {
namespace {

constexpr int64_t kTableLimit = int64_t(4) << 20;  // a rule table is a few KiB

// Reads to the end of the stream in blocks of 4096 bytes. The limit is tested after each append,
// so a text of exactly 4 MiB passes and an oversized one is given up at most one block later.
std::string ReadAll(rt::Stream& s) {
    std::string text;
    char buffer[4096];
    for (;;) {
        int32_t n = s.Read(std::span<uint8_t>(reinterpret_cast<uint8_t*>(buffer), sizeof buffer));
        if (n <= 0) break;
        text.append(buffer, size_t(n));
        if (int64_t(text.size()) > kTableLimit) throw std::length_error("Data/DeviceInfo.csv is larger than 4 MiB");
    }
    return text;
}

rt::Ref<rt::Stream> OpenTable() {
    if (DeviceInfo::tableSource) return DeviceInfo::tableSource();
    return ResourcesPack::FindBaseStream(DeviceInfo::tableFile);
}

}  // namespace

const char* DeviceInfo::TypeName(Type t) {
    switch (t) {
    case Type::High: return "High";
    case Type::Medium: return "Medium";
    case Type::Low: return "Low";
    }
    // Reached by a value cast from a class number outside the enum, which Config can hand out.
    return "?";
}

// The first matching row decides, so a specific rule has to stand above a more general one. The
// class of a row is parsed after it has matched, so a malformed number in another row does no
// harm.
bool DeviceInfo::Match(std::string_view table, const std::string& model, const std::string& cpu, int32_t& cls) {
    std::istringstream in{std::string(table)};
    CsvReader reader;
    reader.Load(in, '\t', false);
    for (const auto& row : reader.m_dataList) {
        if (row.empty() || (row.size() == 1 && row[0].empty())) continue;
        if (row[0].rfind("//", 0) == 0) continue;
        // A filled model column shuts out the processor column: a row with model A and processor B
        // does not match a device with model C and processor B.
        bool hit = !row[0].empty() ? row[0] == model : (row.size() > 1 && !row[1].empty() && row[1] == cpu);
        if (!hit) continue;
        int32_t n = 0;
        if (row.size() < 3 || !rt::TryParseInt32(row[2], n))
            throw std::invalid_argument("DeviceInfo.csv: the class of \"" + row[0] + "\"/\"" +
                                        (row.size() > 1 ? row[1] : std::string()) + "\" is not an integer");
        // Subtracting 1 from INT32_MIN would overflow a signed integer, which is undefined
        // behaviour.
        if (n == INT32_MIN) throw std::out_of_range("DeviceInfo.csv: class number out of range");
        // The table counts from 1 and the enum from 0: class 2 becomes 1, Medium, and class 0
        // becomes -1, which is left to the caller to catch.
        cls = n - 1;
        return true;
    }
    return false;
}

// An exception while opening is logged and then treated like a missing table. Once the stream is
// open, both the success and the failure path close it, and an error from Close is swallowed so
// that it cannot alter the result.
bool DeviceInfo::Config(Type& type) {
    rt::Ref<rt::Stream> stream;
    try {
        stream = OpenTable();
    } catch (const std::exception& e) {
        Log::Exception(e);
    }
    if (!stream) {
        Log::Error("查找设备信息文件失败!");
        type = Type::Medium;
        return false;
    }
    bool found = false;
    try {
        int32_t cls = 0;
        found = Match(ReadAll(*stream), model, cpu, cls);
        // The number is cast unchecked: a class of 7 in the table gives Type 6 and still returns
        // true.
        if (found) type = static_cast<Type>(cls);
    } catch (const std::exception& e) {
        Log::Exception(e);
        type = Type::Medium;
        found = false;
        try {
            stream->Close();
        } catch (...) {
        }
        return false;
    }
    try {
        stream->Close();
    } catch (...) {
    }
    if (!found) {
        Log::Error("model:{0} cpu:{1}，没有查找到匹配的信息!", model, cpu);
        type = Type::Medium;
    }
    return found;
}

std::string DeviceInfo::GetCpuName() {
    try {
        auto text = device::DeviceFiles::ReadAllText("/proc/cpuinfo");
        if (!text) return {};
        // The label has to match exactly, tab included; otherwise the name comes back empty.
        static constexpr std::string_view label = "Hardware\t: ";
        size_t at = text->find(label);
        if (at == std::string::npos) return {};
        size_t begin = at + label.size();
        size_t end = text->find_first_of("\r\n", begin);
        std::string name = text->substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        // The longer prefix is tried first because it also begins with the shorter one. "Qualcomm
        // Technologies, Inc X1" becomes "X1"; in the other order "Technologies, Inc X1" would
        // remain.
        for (std::string_view prefix : {std::string_view("Qualcomm Technologies, Inc "), std::string_view("Qualcomm ")}) {
            if (name.rfind(prefix, 0) == 0) {
                name.erase(0, prefix.size());
                break;
            }
        }
        return name;
    } catch (const std::exception& e) {
        Log::Exception(e);
        return {};
    }
}

void DeviceInfo::Init() {
    try {
        type_ = Type::High;
        // Megahertz to gigahertz: 2841 becomes 2.841.
        cou_freq = float(engine::SystemInfo::processorFrequency()) * 0.001f;
        model.clear();
        net_physical_address.clear();
        if (auto addresses = device::Network::HardwareAddresses(); !addresses.empty())
            net_physical_address = addresses.front();
        // This read is outside the inner try, so an exception here skips the classification too
        // and leaves type_ at High.
        android_sdk_int = device::JavaInt(device::JavaClass("android.os.Build$VERSION").GetStatic("SDK_INT"));
        // A failure to read brand or model is kept local, so the processor name can still classify
        // the device.
        try {
            device::JavaClass build("android.os.Build");
            brand = device::JavaString(build.GetStatic("BRAND"));
            model = device::JavaString(build.GetStatic("MODEL"));
        } catch (const std::exception& e) {
            Log::Exception(e);
        }
        cpu = GetCpuName();
        Type t = type_;
        // Frequency counts when the table gave no class: Config has then set Medium, and 2.841 GHz
        // raises it to High while 2.4 GHz leaves it. Low can therefore come from the table alone.
        if (!Config(t) && cou_freq >= 2.8f) t = Type::High;
        // Catches class numbers outside the enum that Config passed through.
        if (int32_t(t) < 0 || int32_t(t) > 2) t = Type::Medium;
        type_ = t;
        engine::EngineLog::LogFormat(engine::LogType::Log, "brand:{0} 当前手机型号为:{1} cpuName:{2} 匹配类型为:{3} cou_freq:{4}",
                                     brand, model, cpu, TypeName(type_), cou_freq);
        systemMemorySize = float(engine::SystemInfo::systemMemorySize()) / 1024.0f;
    } catch (const std::exception& e) {
        Log::Exception(e);
    }
}

// Failures return 0, so a caller cannot tell them from a file that holds 0.
int32_t DeviceInfo::IntParseByFile(const std::string& file) {
    std::optional<std::string> text;
    try {
        text = device::DeviceFiles::ReadAllText(file);
    } catch (const std::exception& e) {
        Log::Error("file:{0} errir!", file);
        Log::Exception(e);
        return 0;
    }
    if (!text) {
        Log::Error("file:{0} not find!", file);
        return 0;
    }
    int32_t value = 0;
    if (!rt::TryParseInt32(*text, value)) {
        Log::Error("file:{0} text:{1} int parse error!", file, *text);
        return 0;
    }
    return value;
}

std::string DeviceInfo::GetAddressIP() {
    auto addresses = device::Network::HostAddresses();
    for (auto it = addresses.rbegin(); it != addresses.rend(); ++it) {
        const std::string& a = *it;
        bool v4 = a.find(':') == std::string::npos && a.find('.') != std::string::npos;
        if (v4 && !(a.size() >= 2 && a.compare(a.size() - 2, 2, ".1") == 0)) return a;
    }
    return {};
}

// ---- TimeCheck

void TimeCheck::begin() { time = lastTime = rt::DateTime::Now().Ticks(); }

// A tick is 100 ns, so 15,000,000 ticks give 1.5 seconds. The subtraction is done in integers,
// before the conversion can lose precision.
float TimeCheck::delay() {
    int64_t now = rt::DateTime::Now().Ticks();
    lastTime = now;
    return float(double(now - time) * 1e-7);
}

float TimeCheck::delayMS() {
    int64_t now = rt::DateTime::Now().Ticks();
    lastTime = now;
    return float(double(now - time) * 1e-4);
}

// Because delay and delayMS also move the last mark, a call after one of them measures from that
// reading, not from the previous delayLast.
float TimeCheck::delayLast() {
    int64_t now = rt::DateTime::Now().Ticks();
    float d = float(double(now - lastTime) * 1e-7);
    lastTime = now;
    return d;
}

float TimeCheck::delayLastMS() {
    int64_t now = rt::DateTime::Now().Ticks();
    float d = float(double(now - lastTime) * 1e-4);
    lastTime = now;
    return d;
}

// begin reads the clock again, so the moment between the two readings belongs to neither interval.
float TimeCheck::renew() {
    float d = delay();
    begin();
    return d;
}

}  // namespace BF
