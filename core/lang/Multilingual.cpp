/*
 * Turns a table cell's number into text through one string index shared by the whole process.
 * InitBinary picks a file name, ReadStream opens it, and ReadAll makes the index if there is none
 * and fills it; text() then looks a cell up by its number. A cell read from a table holds just
 * that number, so after another language file is loaded the same cell gives the new file's text.
 */
#include "core/lang/Multilingual.h"

#include <exception>
#include <memory>

#include "core/lang/Lang.h"
#include "core/lang/LangText.h"
#include "core/log/Log.h"
#include "core/util/BinaryWRExtensions.h"
#include "core/util/ResourceFiles.h"
#include "runtime/TypeErrors.h"

namespace BF {

namespace {
std::unique_ptr<StringIndex>& Index() {
    static std::unique_ptr<StringIndex> index;
    return index;
}
}  // namespace

std::string Multilingual::text() const {
    StringIndex* index = sStringIndex();
    if (!index) throw rt::IndexOutOfRangeException("Index was outside the bounds of the array.");
    return index->Get(this->index);
}

Multilingual Multilingual::ReaderBinary(rt::BinaryReader& reader) {
    return Multilingual(::BinaryWRExtensions::Read7BitEncodedInt(reader));
}

ReadOnlyList<Multilingual> Multilingual::ReaderBinarys(rt::BinaryReader& reader) {
    return ConfigHelper::ReadAnyType<Multilingual>(reader, &Multilingual::ReaderBinary);
}

void Multilingual::GetLang(LangText& sets, std::string_view desc) const { sets.Add(text(), desc); }

StringIndex* Multilingual::sStringIndex() { return Index().get(); }

void Multilingual::ReadAll(rt::Ref<rt::Stream> stream, std::string file) {
    auto& index = Index();
    if (!index) index = std::make_unique<StringIndex>();
    index->Init(std::move(stream), std::move(file));
}

rt::Ref<rt::Stream> Multilingual::ReadStream(const std::string& file) {
    // It stays null when GetStream throws, so both kinds of failure leave through the one error
    // line below.
    rt::Ref<rt::Stream> stream;
    try {
        stream = ResourceFiles::GetStream(file);
    } catch (...) {
        // A file that is there but cannot be opened counts as a missing one.
        Log::Exception(std::current_exception());
    }
    if (!stream) Log::Error("{0} 查找失败!", file);
    return stream;
}

void Multilingual::InitBinary(std::string_view file) {
    std::string name = file.empty() ? rt::Format("Language/{0}/Language.bytes", Lang::current()->index())
                                    : std::string(file);
    rt::Ref<rt::Stream> stream = ReadStream(name);
    if (!stream) return;
    try {
        // ReadAll gets its own reference, so the stream can still be closed below when the file
        // proves damaged. Init swaps its contents only after reading all offsets, which keeps the
        // earlier file's texts in use.
        ReadAll(stream, name);
    } catch (const std::exception& e) {
        Log::Exception(e);
        try {
            stream->Close();
        } catch (...) {
        }
    }
}

void Multilingual::ReleaseAll() { Index().reset(); }

void GetLangHelper::UnionWith(LangText& lt, const std::vector<Multilingual>& texts, std::string_view desc) {
    for (const Multilingual& cell : texts) lt.Add(cell.text(), desc);
}

}  // namespace BF
