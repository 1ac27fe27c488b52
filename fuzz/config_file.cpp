// "AllConfig.bytes" arrives with the resource updates: the flag byte and a
// payload read by a table reader. Here the reader is the test suite's sheet
// reader, so every cell reader runs on damaged bytes. Loading must end with
// the file closed and the string pool dropped, whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "FuzzCheck.h"
#include "core/tables/ConfigUtility.h"
#include "core/tables/tests/SheetFixture.h"
#include "core/util/ResourceFiles.h"

namespace {
using fuzz::Check;

std::span<const uint8_t> g_file;
rt::Ref<rt::Stream> g_opened;

rt::Ref<rt::Stream> OpenFile(const std::string&) {
    g_opened = rt::MakeRef<rt::MemoryStream>(g_file);
    return g_opened;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    g_file = std::span<const uint8_t>(data, size);
    g_opened = nullptr;
    BF::ResourceFiles::Install({&OpenFile, nullptr, nullptr, nullptr, nullptr});
    // Flag 2 is decoded as plain bytes; other flags have no decoder.
    BF::ConfigUtility::ToStream = [](int flag, rt::Ref<rt::Stream> s) {
        return flag == 2 ? s : rt::Ref<rt::Stream>();
    };
    bool ended = false;
    BF::ConfigUtility::OnLoadAllEnd = [&] { ended = true; };
    size_t rows = 0;
    BF::ConfigUtility::Init([&](rt::BinaryReader& r) {
        sheetfixture::Sheet sheet;
        try {
            sheetfixture::ReadSheet(r, sheet);
        } catch (...) {
            rows = sheet.rows.size();
            throw;
        }
        rows = sheet.rows.size();
        // Whatever follows the sheet: the other cell forms.
        BF::ConfigUtility::ReadVector3(r);
        BF::ConfigUtility::ReadFormula(r);
        BF::ConfigDictionary<int32_t, float>::Init(r.ReadString());
    });
    Check(g_opened && g_opened->IsClosed());
    Check(!BF::ConfigString::Texts);
    Check(rows <= size);
    BF::ConfigUtility::OnLoadAllEnd = nullptr;
    (void)ended;
    return 0;
}
