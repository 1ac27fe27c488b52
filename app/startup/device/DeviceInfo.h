#pragma once
// Device facts gathered once during start-up, and the device's performance
// class from the table "Data/DeviceInfo.csv" (model first, then processor
// name), with the processor frequency as fallback.
//
// The table: one rule per line, tab-separated; empty lines and lines
// beginning with "//" are skipped. Column 0 is a device model (when not
// empty the row matches by model only), column 1 a processor name, column 2
// the class number: 1 High, 2 Medium, 3 Low.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "runtime/RefCounted.h"
#include "runtime/Stream.h"

namespace BF {

class DeviceInfo {
public:
    enum class Type : int32_t { High = 0, Medium = 1, Low = 2 };

    static inline float cou_freq = 0.0f;          // GHz
    static inline float systemMemorySize = 0.0f;  // GB
    static inline std::string hardware;
    static inline float gpu_max_freq = 0.0f, gpu_min_freq = 0.0f;
    static inline std::string brand;
    static inline std::string model;
    static inline std::string cpu;
    static inline int32_t android_sdk_int = 0;
    static inline std::string net_physical_address;
    static inline bool isEmulator = false;

    static Type type() noexcept { return type_; }

    // Gathers everything and classifies the device; never fails (errors are
    // logged and end the gathering, keeping what was set).
    static void Init();
    // The "Hardware" name of "/proc/cpuinfo", without a leading
    // "Qualcomm Technologies, Inc " or "Qualcomm "; empty when absent.
    static std::string GetCpuName();
    // Classifies `model` and `cpu` by the table. False (with `type` Medium and
    // a logged message) when the table is missing, nothing matches, or it
    // cannot be read.
    static bool Config(Type& type);
    // The integer in a file; 0 (logged) when it is missing, unreadable or no integer.
    static int32_t IntParseByFile(const std::string& file);
    // The last IPv4 address of this host's own name that does not end in
    // ".1", walking from the last to the first; empty when there is none.
    static std::string GetAddressIP();

    // The rules of one table text applied to a model and processor name:
    // true with the class (column 2 minus 1, not range-checked) at the first
    // matching row; false when none matches. A matching row whose class is
    // not an integer raises std::invalid_argument.
    static bool Match(std::string_view table, const std::string& model, const std::string& cpu, int32_t& cls);

    // Where the table comes from: by default the resource set's
    // "Data/DeviceInfo.csv"; null when it has none.
    static inline std::function<rt::Ref<rt::Stream>()> tableSource;
    static constexpr const char* tableFile = "Data/DeviceInfo.csv";

    static const char* TypeName(Type t);

private:
    static inline Type type_ = Type::High;
};

// A stopwatch in 100-ns ticks of the local clock.
class TimeCheck {
public:
    explicit TimeCheck(bool b = false) {
        if (b) begin();
    }
    int64_t time = 0;      // the start mark
    int64_t lastTime = 0;  // the last reading

    void begin();
    // Seconds / milliseconds since the start mark; each sets the last mark.
    float delay();
    float delayMS();
    // Seconds / milliseconds since the last mark; each sets it.
    float delayLast();
    float delayLastMS();
    // delay, then begin.
    float renew();
};

}  // namespace BF
