// duru_fieldnames: the serializer's field-name table of hot modules.
//   duru_fieldnames <out FieldNames.bytes> <module file>...
// Loads each packed module (signed with this build's key) into the type
// registry and writes the stored field names of every type they register:
// an int16 count, then each name as a varint byte count and UTF-8. Names are
// unique and sorted, so the same modules always give the same bytes.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "ToolLog.h"
#include "app/host/ILHelp.h"
#include "core/log/Log.h"
#include "runtime/BinaryWriter.h"
#include "runtime/ModuleFile.h"
#include "runtime/Registry.h"
#include "runtime/Stream.h"

namespace {

int Usage() {
    std::cerr << "usage: duru_fieldnames <out FieldNames.bytes> <module file>...\n";
    return 2;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The stored field names of every type of one packed module; false (with a
// message) when the module cannot be read or the loader refuses it.
bool CollectNames(const std::string& path, std::set<std::string>& names) {
    std::vector<uint8_t> file;
    if (!ReadFile(path, file)) {
        std::cerr << "duru_fieldnames: cannot read " << path << "\n";
        return false;
    }
    std::string error;
    std::optional<std::vector<uint8_t>> payload = rt::ModuleFile::Unpack(file, error);
    if (!payload) {
        std::cerr << "duru_fieldnames: " << path << ": " << error << "\n";
        return false;
    }
    rt::LoadResult loaded = rt::Registry::Instance().Load(*payload);
    if (!loaded) {
        std::cerr << "duru_fieldnames: " << path << ": " << loaded.error << "\n";
        return false;
    }
    for (const rt::Type* type : loaded.module->Types())
        for (const rt::FieldInfo* field : zel::IL::Help::GetSerializeField(type)) names.insert(field->Name());
    return true;
}

bool WriteTable(const std::string& out, const std::set<std::string>& names) {
    std::filesystem::path p(out);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    rt::MemoryStream buffer;
    rt::BinaryWriter writer(buffer);
    writer.Write(int16_t(names.size()));
    for (const std::string& name : names) writer.Write(std::string_view(name));
    const std::vector<uint8_t> bytes = buffer.ToArray();
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(file);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    tools::ToolLog log("duru_fieldnames");
    std::set<std::string> names;
    for (int i = 2; i < argc; ++i)
        if (!CollectNames(argv[i], names)) return 1;
    if (names.size() > size_t(std::numeric_limits<int16_t>::max())) {
        std::cerr << "duru_fieldnames: " << names.size() << " names do not fit the table's count\n";
        return 1;
    }
    if (!WriteTable(argv[1], names)) {
        std::cerr << "duru_fieldnames: cannot write " << argv[1] << "\n";
        return 1;
    }
    std::cout << names.size() << " field names\n";
    return log.errors() == 0 ? 0 : 1;
}
