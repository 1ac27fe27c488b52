/*
 * Reads a counted list of strings into memory, checking the count against the bytes left before
 * the old list is dropped.
 */
#include "resources/packs/StrKeyReader.h"

#include "runtime/GZipStream.h"

namespace BF {

void StrKeyReader::Reader(rt::BinaryReader& reader) {
    const int32_t count = reader.Read7BitEncodedInt();
    if (count < 0) throw rt::InvalidDataException("The string table's count is negative.");
    rt::Stream& s = reader.BaseStream();
    // Each string takes at least its 1-byte count.
    if (s.CanSeek() && count > s.Length() - s.Position())
        throw rt::InvalidDataException("The string table's count is larger than its bytes.");
    list.clear();
    // Without seeking the count could not be checked, so nothing is reserved and the list grows as
    // strings really arrive.
    if (s.CanSeek()) list.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) list.push_back(reader.ReadString());
}

}  // namespace BF
