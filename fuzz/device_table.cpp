// Feeds arbitrary text to the device-class table reader, as "Data/DeviceInfo.csv"
// would be read. A table may hold no match or a row whose class is no
// integer (an error to the caller) but is never read outside its text. The
// first line of the input names the device model and processor to look for
// ("model\tcpu"), so mutations reach the matching rows.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/startup/device/DeviceInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view all(reinterpret_cast<const char*>(data), size);
    size_t eol = all.find('\n');
    std::string_view head = all.substr(0, eol);
    std::string_view table = eol == std::string_view::npos ? std::string_view() : all.substr(eol + 1);
    size_t tab = head.find('\t');
    std::string model(head.substr(0, tab));
    std::string cpu(tab == std::string_view::npos ? std::string_view() : head.substr(tab + 1));
    int32_t cls = 0;
    try {
        BF::DeviceInfo::Match(table, model, cpu, cls);
    } catch (const std::invalid_argument&) {
    } catch (const std::out_of_range&) {
    }
    return 0;
}
