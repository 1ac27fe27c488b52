// The gzip helpers over arbitrary bytes (downloads and stored data): between
// byte arrays with buffers of two sizes, step-wise, and between files, once
// at a time and step-wise with progress. Readers with the same buffer hand
// out the same bytes, sizes and CRC-32s describe exactly what was written,
// and compressing then decompressing gives the input back.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "FuzzSteps.h"
#include "core/log/Log.h"
#include "resources/transfer/Crc32.h"
#include "resources/transfer/GZipStreamHelper.h"
#include "runtime/GZipStream.h"

namespace {
using BF::GZipStreamHelper;
using fuzz::Check;

std::string Temp(const char* name) {
    return (fuzz::ScratchDir("gzip_helpers") / name).string();
}
const std::string& Packed() {
    static const std::string p = Temp("in.gz");
    return p;
}
const std::string& Plain() {
    static const std::string p = Temp("out");
    return p;
}

void Write(const std::string& path, std::span<const uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
std::vector<uint8_t> Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
uint32_t CrcOf(std::span<const uint8_t> bytes) {
    BF::Crc32 c;
    c.Update(bytes);
    return c.Value();
}

bool Setup() {
    Log::Set(nullptr);  // damage is logged; keep the run quiet
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = Setup();
    (void)ready;
    static std::vector<uint8_t> small(61), large(1 << 16);
    const std::span<const uint8_t> bytes(data, size);

    // From bytes: a whole stream reads the same through every helper and
    // buffer. (A damaged one gives what one read handed out before the
    // damage, so a larger buffer may give fewer bytes.)
    const std::vector<uint8_t> got = GZipStreamHelper::GetDecompressBytes(bytes, large);
    const std::vector<uint8_t> gotSmall = GZipStreamHelper::GetDecompressBytes(bytes, small);
    bool whole = true;
    try {
        Check(rt::GZipDecompress(bytes) == got);
    } catch (const rt::InvalidDataException&) {
        whole = false;
    }
    if (whole) Check(gotSmall == got);

    // Step-wise: one end call, with the bytes and their CRC-32 or with none.
    {
        int ends = 0;
        std::optional<std::vector<uint8_t>> stepped;
        uint32_t crc = 1;
        try {
            auto steps = GZipStreamHelper::GetDecompressBytesAtor(
                std::vector<uint8_t>(bytes.begin(), bytes.end()), small,
                [&](uint32_t c, std::optional<std::vector<uint8_t>> b) {
                    ++ends;
                    crc = c;
                    stepped = std::move(b);
                });
            fuzz::StepAll(steps);
        } catch (const std::exception&) {
        }
        Check(ends == 1);
        if (stepped)
            Check(*stepped == gotSmall && crc == CrcOf(gotSmall));
        else
            Check(crc == 0);
    }

    // Between files, at once and step-wise.
    Write(Packed(), bytes);
    int32_t n = -1;
    uint32_t crc = 1;
    GZipStreamHelper::Decompress(Packed(), Plain(), small, n, crc);
    const std::vector<uint8_t> file = Read(Plain());
    Check(file == gotSmall);
    Check((n == int32_t(file.size()) && crc == CrcOf(file)) || (n == 0 && crc == 0));

    auto info = std::make_shared<GZipStreamHelper::DecompressInfo>();
    bool ended = false;
    try {
        auto steps = GZipStreamHelper::DecompressEnumerator(Packed(), Plain(), large, info);
        while (steps.MoveNext()) Check(info->decompressSize <= info->fileSize);  // no nested steps
        ended = true;
    } catch (const std::exception&) {
    }
    const std::vector<uint8_t> stepped = Read(Plain());
    Check(info->fileSize == int64_t(size) && info->unDecompressSize == int64_t(stepped.size()));
    Check(stepped == got || (!ended && stepped.size() <= got.size()));
    if (ended) Check(info->crc32 == CrcOf(stepped));

    // There and back.
    Check(GZipStreamHelper::GetDecompressBytes(GZipStreamHelper::GetCompressBytes(bytes), small) ==
          std::vector<uint8_t>(bytes.begin(), bytes.end()));
    Write(Plain(), bytes);
    GZipStreamHelper::Compress(Plain(), Packed(), small, n, crc);
    Check(n == int32_t(size) && crc == CrcOf(bytes));
    GZipStreamHelper::Decompress(Packed(), Plain(), large, n, crc);
    Check(n == int32_t(size) && crc == CrcOf(bytes) &&
          Read(Plain()) == std::vector<uint8_t>(bytes.begin(), bytes.end()));
    return 0;
}
