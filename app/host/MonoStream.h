#pragma once
// zel::MonoStream: the IStream of hosted components' data. Engine objects
// travel as 1-based numbers into `objs`, a list the creator keeps beside the
// bytes (0 is null); through IStream, field names are written as the int16
// -1 and a string, and read as an int16 id into the field-name table
// (ConstString) or -1 and a string.
#include <span>
#include <vector>

#include "app/host/DefaultStream.h"
#include "runtime/Collections.h"

namespace zel {

class MonoStream final : public detail::WRIStream {
public:
    // `objs`: a list of engine objects (element type the engine's base object
    // class), shared with the creator. A null list holds nothing and takes nothing.
    MonoStream(int32_t size, rt::Ref<rt::List> objs);
    MonoStream(std::vector<uint8_t> bytes, rt::Ref<rt::List> objs);

    // A new empty list fit for `objs`.
    static rt::Ref<rt::List> NewObjectList();

    const rt::Ref<rt::List>& objs() const noexcept { return objs_; }

    void WriteFieldName(std::string_view name) override;
    std::string ReadFieldName() override;

    // Writes the object's number (Add), as a varint.
    void WriteOrrinObject(const rt::Object& obj) override;
    // 0: null; n: objs[n - 1]; a number past the list raises.
    rt::Object ReadOrrinObject() override;
    // The object's number without writing anything: 0 for null (or a
    // destroyed object), the first position + 1 of an object in the list,
    // else the new count once the object is appended.
    int32_t Add(const rt::Object& o);

private:
    rt::Ref<rt::List> objs_;
};

}  // namespace zel
