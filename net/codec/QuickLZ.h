#pragma once
// QuickLZ 1.5.0 at compression level 1 without a streaming buffer: the block
// format the game server uses for packet bodies, long strings and the
// protocol description. The compressor gives the same bytes as the server's
// library (padding bytes are zero); the decompressor checks every header
// size, control word, reference and match source, so a damaged block is an
// error and never a read or write out of bounds.
//
// A QuickLZ object owns the hash tables of both directions (about 48 KiB,
// allocated once) and is used by one thread at a time. No call allocates,
// except that the vector forms grow an output that is too small.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace BF::Network {

enum class QuickLZError {
    None,
    Truncated,          // fewer bytes than a header, or than the block's size field
    SizeMismatch,       // the block's size field differs from the bytes given
    BadHeader,          // flag bits that are not a level-1 block, or inconsistent sizes
    TooLarge,           // the decompressed size is above the network limit
    OutputTooSmall,     // the caller's output holds fewer bytes than the block needs
    CorruptPayload,     // a control word, literal or reference past the block's end
    BadReference,       // a match whose source was never written, or that runs past the output
};

// A readable text for each error, for the callers' log entries.
const char* QuickLZErrorText(QuickLZError error);

struct QuickLZResult {
    std::size_t size = 0;  // bytes written to the output
    QuickLZError error = QuickLZError::None;
    explicit operator bool() const { return error == QuickLZError::None; }
};

// The two sizes of a block's header.
struct QuickLZHeader {
    std::size_t headerSize = 0;        // 3 or 9
    std::size_t compressedSize = 0;    // the whole block, header included
    std::size_t decompressedSize = 0;  // the input it holds
    bool compressed = false;           // false: the input stored as it is
};

class QuickLZ {
public:
    QuickLZ();
    ~QuickLZ();
    QuickLZ(const QuickLZ&) = delete;
    QuickLZ& operator=(const QuickLZ&) = delete;
    QuickLZ(QuickLZ&&) noexcept;
    QuickLZ& operator=(QuickLZ&&) noexcept;

    // The largest block n input bytes can give (an output of this size always
    // suffices for Compress).
    static constexpr std::size_t CompressBound(std::size_t n) { return n + 400; }

    // Reads a block's header from its first bytes (3, or 9 for a long header).
    // Checks the flag bits and the sizes against each other and against the
    // network limit, not against the bytes that follow.
    static QuickLZError ReadHeader(std::span<const uint8_t> block, QuickLZHeader& header);
    // The decompressed size of a block whose header is readable, else 0.
    static std::size_t SizeDecompressed(std::span<const uint8_t> block);
    // The block's size field, else 0.
    static std::size_t SizeCompressed(std::span<const uint8_t> block);

    // Compresses `input` into `output`; answers the block's size, 0 for an
    // empty input (which has no block). `output` must hold
    // CompressBound(input.size()) bytes, else OutputTooSmall.
    QuickLZResult Compress(std::span<const uint8_t> input, std::span<uint8_t> output);
    // The same into a reusable buffer: a vector smaller than
    // CompressBound(input.size()) grows to it; it never shrinks.
    QuickLZResult Compress(std::span<const uint8_t> input, std::vector<uint8_t>& output);

    // Decompresses one block that is exactly `block` (its size field must
    // equal block.size()) into `output`, which must hold the decompressed
    // size; answers that size.
    QuickLZResult Decompress(std::span<const uint8_t> block, std::span<uint8_t> output);
    // The same into a reusable buffer: a vector smaller than the decompressed
    // size grows to it once the header and the limit are checked; it never
    // shrinks, so callers read the answered size.
    QuickLZResult Decompress(std::span<const uint8_t> block, std::vector<uint8_t>& output);

private:
    struct Tables;
    std::unique_ptr<Tables> tables_;
};

}  // namespace BF::Network
