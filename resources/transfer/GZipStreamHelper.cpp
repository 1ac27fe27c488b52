/*
 * Packs and unpacks gzip between byte arrays, streams and files; the file copies go through the
 * caller's buffer. The public file overloads are thin fronts for one compressing and one
 * decompressing function, and pass null pointers when no size or CRC-32 is wanted. The two
 * routines do the decompression in steps instead, so that a frame loop can spread the work. A
 * failure to open a file is thrown to the caller.
 */
#include "resources/transfer/GZipStreamHelper.h"

#include <filesystem>

#include "core/log/Log.h"
#include "core/util/UtilityStream.h"
#include "resources/transfer/Crc32.h"
#include "resources/update/VersionUpdate_PatchInfoCheck.h"
#include "runtime/FileStream.h"
#include "runtime/GZipStream.h"

namespace BF {

namespace fs = std::filesystem;

std::vector<uint8_t> GZipStreamHelper::GetCompressBytes(std::span<const uint8_t> bytes) { return rt::GZipCompress(bytes); }

rt::Ref<rt::Stream> GZipStreamHelper::ToGZipStream(std::span<const uint8_t> bytes) {
    return rt::MakeRef<rt::GZipStream>(rt::MakeRef<rt::MemoryStream>(bytes), rt::CompressionMode::Decompress);
}

std::vector<uint8_t> GZipStreamHelper::GetDecompressBytes(std::span<const uint8_t> bytes, std::span<uint8_t> cacheBytes) {
    rt::MemoryStream out;
    rt::MemoryStream in(bytes);
    {
        rt::GZipStream gz(in, rt::CompressionMode::Decompress);
        Utility::CopyStream(gz, out, cacheBytes);
    }
    return out.ToArray();
}

// `bytes` is taken by value so that it lives in the routine's own frame between steps.
// `cacheBytes` is only a view, and no other call may use that buffer until the routine has ended.
rt::Routine GZipStreamHelper::GetDecompressBytesAtor(std::vector<uint8_t> bytes, std::span<uint8_t> cacheBytes,
                                                     std::function<void(uint32_t, std::optional<std::vector<uint8_t>>)> onEnd) {
    auto gz = rt::MakeRef<rt::GZipStream>(rt::MakeRef<rt::MemoryStream>(std::span<const uint8_t>(bytes)),
                                          rt::CompressionMode::Decompress);
    auto out = rt::MakeRef<rt::MemoryStream>();
    auto crc = std::make_shared<Crc32>();
    // The lambda copies `onEnd` instead of moving it, because the same callback is needed again
    // below to deliver the result.
    co_yield VersionUpdate_PatchInfoCheck::CopyStream(gz, out, cacheBytes, crc, [onEnd] {
        if (onEnd) onEnd(0, std::nullopt);
    });
    std::vector<uint8_t> result = out->ToArray();
    gz->Close();
    out->Close();
    if (onEnd) onEnd(crc->Value(), std::move(result));
}

namespace {

// `size` and `crc32` go together: both set or both null, and only `size` is tested. They describe
// the uncompressed source, not the gzip file written. The source is opened first, so a missing one
// throws before `dstFile` is created or truncated.
void CompressFiles(const std::string& srcFile, const std::string& dstFile, std::span<uint8_t> cacheBytes, int32_t* size,
                   uint32_t* crc32) {
    auto in = rt::MakeRef<rt::FileStream>(srcFile, rt::FileMode::Open, rt::FileAccess::Read);
    rt::Ref<rt::FileStream> out;
    try {
        out = rt::MakeRef<rt::FileStream>(dstFile, rt::FileMode::Create, rt::FileAccess::Write);
    } catch (...) {
        in->Close();
        throw;
    }
    bool ok;
    {
        rt::GZipStream gz(*out, rt::CompressionMode::Compress);
        int32_t s = 0;
        uint32_t c = 0;
        ok = size ? Utility::CopyStream(*in, gz, cacheBytes, s, c) : Utility::CopyStream(*in, gz, cacheBytes);
        try {
            // Closing writes the last compressed data and the gzip trailer, so it must come before
            // `out` is closed. A write error may show up only here, which is why it also turns the
            // size and CRC into 0 and 0.
            gz.Close();
        } catch (const std::exception& e) {
            Log::Exception(e);
            ok = false;
        }
        if (size) {
            *size = ok ? s : 0;
            *crc32 = ok ? c : 0;
        }
    }
    in->Close();
    out->Close();
}

void DecompressFiles(const std::string& compressFile, const std::string& file, std::span<uint8_t> cacheBytes,
                     int32_t* size, uint32_t* crc32) {
    std::error_code ec;
    // CreateNew below refuses an existing file, so the old target has to go first. A removal that
    // fails is not reported here through `ec`; it surfaces as the exception of that open.
    if (fs::exists(file, ec)) fs::remove(file, ec);
    auto in = rt::MakeRef<rt::FileStream>(compressFile, rt::FileMode::Open, rt::FileAccess::Read);
    rt::Ref<rt::FileStream> out;
    try {
        out = rt::MakeRef<rt::FileStream>(file, rt::FileMode::CreateNew, rt::FileAccess::Write);
    } catch (...) {
        in->Close();
        throw;
    }
    {
        rt::GZipStream gz(*in, rt::CompressionMode::Decompress);
        int32_t s = 0;
        uint32_t c = 0;
        if (size) {
            Utility::CopyStream(gz, *out, cacheBytes, s, c);
            *size = s;
            *crc32 = c;
        } else {
            Utility::CopyStream(gz, *out, cacheBytes);
        }
    }
    in->Close();
    out->Close();
}

}  // namespace

void GZipStreamHelper::Compress(const std::string& srcFile, const std::string& dstFile, std::span<uint8_t> cacheBytes) {
    CompressFiles(srcFile, dstFile, cacheBytes, nullptr, nullptr);
}

void GZipStreamHelper::Compress(const std::string& srcFile, const std::string& dstFile, std::span<uint8_t> cacheBytes,
                                int32_t& size, uint32_t& crc32) {
    size = 0;
    crc32 = 0;
    CompressFiles(srcFile, dstFile, cacheBytes, &size, &crc32);
}

void GZipStreamHelper::Decompress(const std::string& compressFile, const std::string& file, std::span<uint8_t> cacheBytes) {
    DecompressFiles(compressFile, file, cacheBytes, nullptr, nullptr);
}

void GZipStreamHelper::Decompress(const std::string& compressFile, const std::string& file, std::span<uint8_t> cacheBytes,
                                  int32_t& size, uint32_t& crc32) {
    size = 0;
    crc32 = 0;
    DecompressFiles(compressFile, file, cacheBytes, &size, &crc32);
}

// Does the work of DecompressFiles one buffer-full per step and fills `info` on the way. `crc32`
// is set only after the last step, so it means nothing before the routine has ended; an exception
// leaves the routine without setting it.
rt::Routine GZipStreamHelper::DecompressEnumerator(std::string compressFile, std::string file, std::span<uint8_t> cacheBytes,
                                                   std::shared_ptr<DecompressInfo> info) {
    std::error_code ec;
    if (fs::exists(file, ec)) fs::remove(file, ec);
    auto in = rt::MakeRef<rt::FileStream>(compressFile, rt::FileMode::Open, rt::FileAccess::Read);
    auto out = rt::MakeRef<rt::FileStream>(file, rt::FileMode::CreateNew, rt::FileAccess::Write);
    info->unDecompressSize = 0;
    info->fileSize = in->Length();
    auto gz = rt::MakeRef<rt::GZipStream>(in, rt::CompressionMode::Decompress, true);
    Crc32 crc;
    for (;;) {
        const int32_t n = gz->Read(cacheBytes);
        if (n <= 0) break;
        // Progress counts compressed bytes consumed, not output: with a fileSize of 1000 and the
        // source at 250, progress() gives 0.25 whatever unDecompressSize has reached.
        info->decompressSize = in->Position();
        info->unDecompressSize += n;
        out->Write(cacheBytes.first(size_t(n)));
        out->Flush();
        crc.Update(std::span<const uint8_t>(cacheBytes.data(), size_t(n)));
        co_yield nullptr;
    }
    info->crc32 = crc.Value();
    gz->Close();
    in->Close();
    out->Close();
}

}  // namespace BF
