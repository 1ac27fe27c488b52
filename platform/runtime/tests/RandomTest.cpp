#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "runtime/Random.h"
#include "runtime/TypeErrors.h"

namespace {

// Expected values were computed apart from this code, by following the
// generator's seeding and sampling steps by hand in another language.
TEST(Random, SeedsReproduceTheirSequence) {
    struct Case {
        int32_t seed;
        std::vector<int32_t> raw;
    };
    for (const Case& c : std::vector<Case>{
             {0, {1559595546, 1755192844, 1649316166, 1198642031, 442452829}},
             {42, {1434747710, 302596119, 269548474, 1122627734, 361709742}},
             {-7, {822959691, 1871007331, 1419354884, 112231158, 786909589}},
             // The smallest seed stands for the largest; its table differs from seed 0.
             {INT32_MIN, {1559595546, 1755192844, 1649316172, 1198642031, 442452829}},
         }) {
        rt::Random r(c.seed);
        for (size_t i = 0; i < c.raw.size(); ++i) EXPECT_EQ(r.Sample(), c.raw[i]) << "seed " << c.seed << " #" << i;
    }
}

TEST(Random, RangesScaleTheRawValue) {
    rt::Random a(42);
    std::vector<int32_t> got;
    for (int i = 0; i < 10; ++i) got.push_back(a.Next(0, 100));
    EXPECT_EQ(got, (std::vector<int32_t>{66, 14, 12, 52, 16, 26, 72, 51, 17, 76}));

    rt::Random b(1234);
    got.clear();
    for (int i = 0; i < 10; ++i) got.push_back(b.Next(-5, 5));
    EXPECT_EQ(got, (std::vector<int32_t>{-2, 3, -2, 4, -2, 4, 3, 0, 1, -2}));

    rt::Random c(5);
    EXPECT_EQ(c.Next(3, 3), 3);
    EXPECT_EQ(c.Next(0), 0);
    for (int i = 0; i < 1000; ++i) {
        const int32_t v = c.Next(INT32_MIN + 1, 0);
        EXPECT_LT(v, 0);
        EXPECT_GE(v, INT32_MIN + 1);
    }
    EXPECT_THROW(c.Next(1, 0), rt::ArgumentOutOfRangeException);
    EXPECT_THROW(c.Next(-1, INT32_MAX), rt::ArgumentOutOfRangeException);
}

}  // namespace
