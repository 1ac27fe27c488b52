/*
 * Converts between 100-ns ticks and calendar parts, and builds date arithmetic, text output,
 * parsing and the clock on that. DateToTicks goes from a date to ticks and Parts goes back;
 * AddMonths uses both. Reading the parts clamps out-of-range ticks, while the Add functions throw
 * on them. Now, UtcNow and LocalStandardOffsetTicks each test an atomic flag first and, if it is
 * set, copy a hook under g_hookMutex, the mutex the setters in testing also hold.
 */
#include "runtime/DateTime.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "runtime/Format.h"

namespace rt {

namespace {

// Days before each month, indexed from zero. The thirteenth entry is the year's length: it gives
// December its size in DaysInMonth and stops the month search in Parts.
constexpr int kDaysToMonth365[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
constexpr int kDaysToMonth366[13] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366};

bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Checks nothing: the month indexes the table, so callers validate first. For 1970-01-01, y is
// 1969 and n = 718685 + 492 - 19 + 4 = 719162 days, which times TicksPerDay is UnixEpochTicks.
int64_t DateToTicks(int year, int month, int day) {
    const int* days = DateTime::IsLeapYear(year) ? kDaysToMonth366 : kDaysToMonth365;
    int64_t y = year - 1;
    int64_t n = y * 365 + y / 4 - y / 100 + y / 400 + days[month - 1] + day - 1;
    return n * TicksPerDay;
}

// Test hooks. The clock is read per log entry from many threads, so the
// common case (no hook) costs one atomic load; the lock is taken only when a
// hook is set, and the hook runs outside it.
std::mutex g_hookMutex;
// Both pointers are read and written only under g_hookMutex. Shared ownership keeps a function
// alive while a reader still runs it after a setter has replaced it.
std::shared_ptr<const std::function<DateTime()>> g_now;
std::shared_ptr<const std::function<int64_t()>> g_offset;
std::atomic<bool> g_hasNow{false};
std::atomic<bool> g_hasOffset{false};

// Takes the pointer by reference so that the copy is made under the lock; a by-value parameter
// would be copied before the lock is held.
template <class F>
std::shared_ptr<const F> LoadHook(const std::shared_ptr<const F>& hook) {
    std::lock_guard lock(g_hookMutex);
    return hook;
}

}  // namespace

bool DateTime::IsLeapYear(int year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DateTime::DaysInMonth(int year, int month) {
    if (month < 1 || month > 12) throw std::out_of_range("Month must be between one and twelve.");
    const int* days = IsLeapYear(year) ? kDaysToMonth366 : kDaysToMonth365;
    return days[month] - days[month - 1];
}

bool DateTime::IsValid(int year, int month, int day, int hour, int minute, int second, int ms) {
    // The month test must come before DaysInMonth, which throws on a bad month; short-circuiting
    // keeps this function from throwing. Second 60 is rejected.
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= DaysInMonth(year, month) && hour >= 0 && hour < 24 && minute >= 0 && minute < 60 &&
           second >= 0 && second < 60 && ms >= 0 && ms < 1000;
}

DateTime::DateTime(int year, int month, int day, int hour, int minute, int second, int ms) {
    if (!IsValid(year, month, day, hour, minute, second, ms))
        throw std::out_of_range("Year, Month, and Day parameters describe an un-representable DateTime.");
    ticks_ = DateToTicks(year, month, day) + hour * TicksPerHour + minute * TicksPerMinute +
             second * TicksPerSecond + ms * TicksPerMillisecond;
}

// Peels off 400-, 100-, 4- and 1-year blocks of 146097, 36524, 1461 and 365 days, leaving in n the
// zero-based day of the year.
void DateTime::Parts(int& year, int& month, int& day) const {
    int64_t n = Clamped() / TicksPerDay;
    int64_t y400 = n / 146097;
    n -= y400 * 146097;
    int64_t y100 = n / 36524;
    // The last day of a 400-year block would otherwise land in a fifth century: for 0400-12-31, n
    // is 146096 and 146096 / 36524 is 4.
    if (y100 == 4) y100 = 3;
    n -= y100 * 36524;
    int64_t y4 = n / 1461;
    n -= y4 * 1461;
    int64_t y1 = n / 365;
    // Same correction for December 31 of a leap year, where n is 1460 and 1460 / 365 is 4.
    if (y1 == 4) y1 = 3;
    year = int(y400 * 400 + y100 * 100 + y4 * 4 + y1 + 1);
    n -= y1 * 365;
    // y1 == 3 is the fourth year of its group, normally a leap year. With y4 == 24 it is a century
    // year, which is leap only when y100 == 3, as in 2000 but not 1900.
    const int* days = (y1 == 3 && (y4 != 24 || y100 == 3)) ? kDaysToMonth366 : kDaysToMonth365;
    // No month exceeds 31 days, so dividing by 32 never guesses too late a month and the loop only
    // has to move forward. Day 59 of a common year starts at m = 2, moves to 3 and gives March 1.
    int m = int(n >> 5) + 1;
    while (n >= days[m]) m++;
    month = m;
    day = int(n - days[m - 1] + 1);
}

int DateTime::Year() const {
    int y, m, d;
    Parts(y, m, d);
    return y;
}
int DateTime::Month() const {
    int y, m, d;
    Parts(y, m, d);
    return m;
}
int DateTime::Day() const {
    int y, m, d;
    Parts(y, m, d);
    return d;
}
int DateTime::DayOfYear() const {
    int y, m, d;
    Parts(y, m, d);
    return (IsLeapYear(y) ? kDaysToMonth366 : kDaysToMonth365)[m - 1] + d;
}
DayOfWeek DateTime::DayOfWeek() const {
    // Day 0, 0001-01-01, is a Monday, so adding one makes Sunday 0, as the enum numbers it.
    return rt::DayOfWeek(int((Clamped() / TicksPerDay + 1) % 7));
}

namespace {

[[noreturn]] void ThrowUnrepresentable() {
    throw std::out_of_range("The added or subtracted value results in an un-representable DateTime.");
}

// Rounds value x scale to whole milliseconds, half away from zero.
int64_t AddMillisecondsTicks(double value, double scale) {
    constexpr double kMaxMillis = double(MaxTicks / TicksPerMillisecond) + 1;
    // The cast below truncates toward zero, so the half is added with the sign of the value: 1.5
    // ms becomes 2 and -1.5 ms becomes -2.
    double ms = value * scale + (value >= 0 ? 0.5 : -0.5);
    // Written as a negated range test so that NaN fails it too. It must precede the cast, because
    // converting a double outside the int64_t range is undefined.
    if (!(ms > -kMaxMillis && ms < kMaxMillis)) ThrowUnrepresentable();
    return static_cast<int64_t>(ms) * TicksPerMillisecond;
}

}  // namespace

DateTime DateTime::AddTicks(int64_t t) const {
    // Compares t with the room left on either side instead of adding first, so the check itself
    // cannot overflow. The tests on ticks_ come first because that reasoning needs it in range.
    if (ticks_ < 0 || ticks_ > MaxTicks || t > MaxTicks - ticks_ || t < -ticks_) ThrowUnrepresentable();
    return DateTime(ticks_ + t);
}
DateTime DateTime::AddMilliseconds(double ms) const {
    return AddTicks(AddMillisecondsTicks(ms, 1));
}
DateTime DateTime::AddSeconds(double s) const {
    return AddTicks(AddMillisecondsTicks(s, 1000.0));
}
DateTime DateTime::AddMinutes(double m) const {
    return AddTicks(AddMillisecondsTicks(m, 60000.0));
}
DateTime DateTime::AddHours(double h) const {
    return AddTicks(AddMillisecondsTicks(h, 3600000.0));
}
DateTime DateTime::AddDays(double d) const {
    return AddTicks(AddMillisecondsTicks(d, 86400000.0));
}

DateTime DateTime::AddMonths(int months) const {
    // Tested here because Parts would clamp bad ticks and hide them.
    if (ticks_ < 0 || ticks_ > MaxTicks) ThrowUnrepresentable();
    int y, m, d;
    Parts(y, m, d);
    // Ten thousand years either way already leaves the calendar, and the bound keeps the int sum
    // below from overflowing.
    if (months < -120000 || months > 120000) ThrowUnrepresentable();
    // Months counted from January of year y. Division truncates toward zero, so negative counts
    // need their own formulas: January minus one month gives i = -1, hence month 12 and year y -
    // 1; i = -12 gives January of y - 1.
    int i = m - 1 + months;
    if (i >= 0) {
        m = i % 12 + 1;
        y += i / 12;
    } else {
        m = 12 + (i + 1) % 12;
        y += (i - 11) / 12;
    }
    if (y < 1 || y > 9999) ThrowUnrepresentable();
    int dim = DaysInMonth(y, m);
    // A day the target month lacks becomes its last day: January 31 plus one month is February 28
    // or 29.
    if (d > dim) d = dim;
    return DateTime(DateToTicks(y, m, d) + TimeOfDay());
}

namespace {

// Ordered as the DayOfWeek values, which index it. AppendTo cuts abbreviations from the first
// three letters of these names and of the month names.
constexpr const char* kDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};
constexpr const char* kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};

// `v` >= 0, zero-padded to `minDigits`.
void AppendNumber(std::string& out, int64_t v, int minDigits) {
    char buf[24];
    const auto len = int(std::to_chars(buf, buf + sizeof buf, v).ptr - buf);
    if (len < minDigits) out.append(size_t(minDigits - len), '0');
    out.append(buf, size_t(len));
}

// Length of the run of `c` starting at `i`.
size_t RunLength(std::string_view f, size_t i) {
    size_t n = 1;
    while (i + n < f.size() && f[i + n] == f[i]) ++n;
    return n;
}

// A one-character format is always a standard letter, so a lone "d" is the short date, not the day
// number, and a lone "M" throws. The returned views refer to string literals or to the caller's
// format.
std::string_view StandardPattern(std::string_view format) {
    if (format.size() != 1) return format;
    switch (format[0]) {
        case 'G':
            return "yyyy/M/d H:mm:ss";
        case 'd':
            return "yyyy/M/d";
        case 'T':
            return "H:mm:ss";
        case 't':
            return "H:mm";
        case 's':
            return "yyyy'-'MM'-'dd'T'HH':'mm':'ss";
        case 'u':
            return "yyyy'-'MM'-'dd HH':'mm':'ss'Z'";
        case 'o':
        case 'O':
            return "yyyy'-'MM'-'dd'T'HH':'mm':'ss'.'fffffff";
        default:
            throw FormatError("Input string was not in a correct format.");
    }
}

}  // namespace

std::string DateTime::ToString() const {
    std::string s;
    AppendTo(s);
    return s;
}

std::string DateTime::ToString(std::string_view format) const {
    std::string s;
    AppendTo(s, format);
    return s;
}

// Adds to the end of `out` and keeps what is there. A FormatError raised midway leaves the pieces
// already written.
void DateTime::AppendTo(std::string& out, std::string_view format) const {
    int y, mo, d;
    Parts(y, mo, d);
    const int64_t t = Clamped();
    const int hour = int((t / TicksPerHour) % 24), minute = int((t / TicksPerMinute) % 60),
              second = int((t / TicksPerSecond) % 60);
    const int64_t fraction = t % TicksPerSecond;
    if (format.empty()) {
        // The general text, on the logger's path: no pattern walk.
        char buf[24];
        // Must give the same text as the 'G' pattern. The longest result, "9999/12/31 23:59:59",
        // is 19 characters and fits the buffer.
        char* p = buf;
        for (int div : {1000, 100, 10, 1}) *p++ = char('0' + y / div % 10);  // "yyyy": four digits
        *p++ = '/';
        p = std::to_chars(p, p + 2, mo).ptr;
        *p++ = '/';
        p = std::to_chars(p, p + 2, d).ptr;
        *p++ = ' ';
        p = std::to_chars(p, p + 2, hour).ptr;
        for (int v : {minute, second}) {
            *p++ = ':';
            *p++ = char('0' + v / 10);
            *p++ = char('0' + v % 10);
        }
        out.append(buf, size_t(p - buf));
        return;
    }
    std::string_view f = StandardPattern(format);
    // No increment here: runs advance by n at the bottom, while quotes and escapes move i
    // themselves and continue.
    for (size_t i = 0; i < f.size();) {
        const char c = f[i];
        const size_t n = RunLength(f, i);
        switch (c) {
            case 'y':
                // "yy" writes 2005 as "05" and "y" writes it as "5"; longer runs write the full
                // year, padded to the run's length.
                if (n <= 2)
                    AppendNumber(out, y % 100, int(n));
                else
                    AppendNumber(out, y, int(n));
                break;
            case 'M':
                if (n <= 2)
                    AppendNumber(out, mo, int(n));
                else if (n == 3)
                    out.append(kMonthNames[mo - 1], 3);
                else
                    out += kMonthNames[mo - 1];
                break;
            case 'd':
                if (n <= 2)
                    AppendNumber(out, d, int(n));
                else if (n == 3)
                    out.append(kDayNames[int(DayOfWeek())], 3);
                else
                    out += kDayNames[int(DayOfWeek())];
                break;
            case 'H':
                AppendNumber(out, hour, n >= 2 ? 2 : 1);
                break;
            case 'h':
                // Midnight and noon both show as 12, and 13 shows as 1.
                AppendNumber(out, hour % 12 == 0 ? 12 : hour % 12, n >= 2 ? 2 : 1);
                break;
            case 'm':
                AppendNumber(out, minute, n >= 2 ? 2 : 1);
                break;
            case 's':
                AppendNumber(out, second, n >= 2 ? 2 : 1);
                break;
            case 't':
                if (n == 1)
                    out += hour < 12 ? 'A' : 'P';
                else
                    out += hour < 12 ? "AM" : "PM";
                break;
            case 'f':
            case 'F': {
                if (n > 7) throw FormatError("Input string was not in a correct format.");
                int64_t v = fraction;
                // Cuts the seven tick digits down to n without rounding, and AppendNumber restores
                // leading zeros: 0.05 s is 500000, which "fff" turns into 50 and then "050".
                for (size_t k = n; k < 7; ++k) v /= 10;
                size_t start = out.size();
                AppendNumber(out, v, int(n));
                if (c == 'F') {  // trailing zeros dropped, and the whole run when zero
                    while (out.size() > start && out.back() == '0') out.pop_back();
                    // Removes the decimal point before an empty run, so "ss.FFF" at exactly 12
                    // seconds gives "12".
                    if (out.size() == start && start > 0 && out.back() == '.') out.pop_back();
                }
                break;
            }
            case '\'':
            case '"': {
                // The other kind of quote is plain text inside, and an unclosed quote runs to the
                // end of the format.
                size_t j = i + 1;
                while (j < f.size() && f[j] != c) out += f[j++];
                i = j < f.size() ? j + 1 : j;
                continue;
            }
            case '\\':
                // A trailing backslash writes nothing; i then passes the end, which also stops the
                // loop.
                if (i + 1 < f.size()) out += f[i + 1];
                i += 2;
                continue;
            default:
                out.append(n, c);
                break;
        }
        i += n;
    }
}

namespace {

struct TextReader {
    std::string_view s;
    size_t i = 0;
    bool Eat(char c) {
        if (i >= s.size() || s[i] != c) return false;
        ++i;
        return true;
    }
    // 1..maxDigits decimal digits; returns the count read.
    int Digits(int maxDigits, int64_t& v) {
        int n = 0;
        v = 0;
        // Surplus digits stay unread, so the caller's next check meets them: "20245/1/1" reads
        // 2024 and then finds '5' where a separator should be.
        for (; n < maxDigits && i < s.size() && s[i] >= '0' && s[i] <= '9'; ++n) v = v * 10 + (s[i++] - '0');
        return n;
    }
};

}  // namespace

// Writes `out` only on success. Each Digits call sets its variable even when it reads nothing.
bool DateTime::TryParse(std::string_view text, DateTime& out) {
    size_t b = 0, e = text.size();
    while (b < e && IsSpace(text[b])) ++b;
    while (e > b && IsSpace(text[e - 1])) --e;
    TextReader r{text.substr(b, e - b)};
    int64_t y, mo, d, h = 0, mi = 0, sec = 0, frac = 0;
    if (r.Digits(4, y) == 0) return false;
    char sep = r.i < r.s.size() ? r.s[r.i] : 0;
    if (sep != '/' && sep != '-') return false;
    ++r.i;
    // The second separator must match the first, so "2024/1-2" fails.
    if (r.Digits(2, mo) == 0 || !r.Eat(sep) || r.Digits(2, d) == 0) return false;
    if (r.i < r.s.size()) {
        if (!r.Eat('T')) {
            if (!IsSpace(r.s[r.i])) return false;
            while (r.i < r.s.size() && IsSpace(r.s[r.i])) ++r.i;
        }
        // The text was trimmed, so anything after the date has to be a time. The hour may have one
        // digit, but minutes and seconds need two.
        if (r.Digits(2, h) == 0 || !r.Eat(':') || r.Digits(2, mi) != 2) return false;
        if (r.Eat(':')) {
            if (r.Digits(2, sec) != 2) return false;
            if (r.Eat('.')) {
                int n = r.Digits(7, frac);
                if (n == 0) return false;
                // Scales the fraction to ticks: ".5" reads 5 with n = 1 and becomes 5000000.
                for (; n < 7; ++n) frac *= 10;
            }
        }
        if (r.i != r.s.size()) return false;
    }
    if (!IsValid(int(y), int(mo), int(d), int(h), int(mi), int(sec))) return false;
    out = DateTime(DateToTicks(int(y), int(mo), int(d)) + h * TicksPerHour + mi * TicksPerMinute +
                   sec * TicksPerSecond + frac);
    return true;
}

namespace {

// The local offset (seconds east of UTC) of the current UTC second, cached
// per thread so that only the first call in each second asks the C library
// (which takes a lock). Offsets change at whole seconds, so the cache is exact.
int64_t LocalOffsetSeconds(int64_t utcSeconds) {
    struct Cache {
        // No real clock second has this value, so a thread's first call always misses the cache.
        int64_t second = INT64_MIN;
        int64_t offset = 0;
    };
    thread_local Cache cache;
    if (cache.second != utcSeconds) {
        std::time_t secs = static_cast<std::time_t>(utcSeconds);
        std::tm tm{};
        localtime_r(&secs, &tm);
        cache.offset = tm.tm_gmtoff;
        cache.second = utcSeconds;
    }
    return cache.offset;
}

int64_t SystemUnixMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

DateTime DateTime::Now() {
    // The acquire load pairs with the release store in SetNow. The hook can be cleared between
    // this test and LoadHook, so a null copy falls through to the system clock.
    if (g_hasNow.load(std::memory_order_acquire)) {
        if (auto hook = LoadHook(g_now)) return (*hook)();
    }
    const int64_t ms = SystemUnixMilliseconds();
    // Rounds down for times before 1970 as well: -1 ms belongs to second -1, where plain division
    // would give 0.
    const int64_t secs = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    return DateTime(UnixEpochTicks + (ms + LocalOffsetSeconds(secs) * 1000) * TicksPerMillisecond);
}

DateTime DateTime::UtcNow() {
    if (g_hasNow.load(std::memory_order_acquire)) {
        // LocalStandardOffsetTicks may lock g_hookMutex, which is not recursive, so LoadHook must
        // have released it by now.
        if (auto hook = LoadHook(g_now)) return DateTime((*hook)().Ticks() - LocalStandardOffsetTicks());
    }
    return DateTime(UnixEpochTicks + SystemUnixMilliseconds() * TicksPerMillisecond);
}

int64_t LocalStandardOffsetTicks() {
    if (g_hasOffset.load(std::memory_order_acquire)) {
        if (auto hook = LoadHook(g_offset)) return (*hook)();
    }
    std::lock_guard lock(g_hookMutex);  // tzset and the globals it sets are not thread-safe
    // Runs on each unhooked call so that a changed TZ takes effect. The sign is flipped on return:
    // a zone eight hours east has timezone = -28800 and yields 288000000000 ticks.
    tzset();
    // timezone: seconds west of UTC of the zone's standard time.
    return -static_cast<int64_t>(::timezone) * TicksPerSecond;
}

namespace testing {
void SetNow(std::function<DateTime()> localNow) {
    std::lock_guard lock(g_hookMutex);
    g_now = localNow ? std::make_shared<const std::function<DateTime()>>(std::move(localNow)) : nullptr;
    // Stored after the pointer and under the same lock, so concurrent setters cannot leave the
    // flag and the pointer disagreeing.
    g_hasNow.store(g_now != nullptr, std::memory_order_release);
}
void SetStandardOffset(std::function<int64_t()> offsetTicks) {
    std::lock_guard lock(g_hookMutex);
    g_offset =
        offsetTicks ? std::make_shared<const std::function<int64_t()>>(std::move(offsetTicks)) : nullptr;
    g_hasOffset.store(g_offset != nullptr, std::memory_order_release);
}
}  // namespace testing

}  // namespace rt
