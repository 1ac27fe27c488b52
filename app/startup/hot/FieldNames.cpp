/*
 * Opens the field-name table in the resource set and has ConstString read it.
 */
#include "app/startup/hot/FieldNames.h"

#include "app/host/ConstString.h"
#include "core/log/Log.h"
#include "core/util/ResourceFiles.h"

namespace zel {

bool LoadFieldNames() {
    rt::Ref<rt::Stream> stream = BF::ResourceFiles::GetStream("FieldNames.bytes");
    if (!stream) {
        Log::Error("FieldNames.bytes not find!");
        return false;
    }
    // Kept in a variable so the stream is closed whether Init gives true or false.
    const bool read = ConstString::Init(*stream);
    stream->Close();
    return read;
}

}  // namespace zel
