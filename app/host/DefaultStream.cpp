#include "app/host/DefaultStream.h"

#include "runtime/Stream.h"

namespace zel {

DefaultStream DefaultStream::CreateReader(std::vector<uint8_t> bytes) {
    DefaultStream s(std::move(bytes));
    s.WritePos(s.size());
    return s;
}

void DefaultStream::WriteOrrinObject(const rt::Object&) { throw rt::NotSupportedException("WriteOrrinObject"); }
rt::Object DefaultStream::ReadOrrinObject() { throw rt::NotSupportedException("ReadOrrinObject"); }

}  // namespace zel
