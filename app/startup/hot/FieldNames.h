#pragma once
// The serializer's field-name table at start-up: "FieldNames.bytes" of the
// resource set, read into zel::ConstString.

namespace zel {

// Reads the table. A missing file logs "FieldNames.bytes not find!", a
// damaged one is logged by the reader; both give false and leave the current
// table as it was (start-up ends there rather than decode with no names).
bool LoadFieldNames();

}  // namespace zel
