/*
 * Loads module files through rt::Registry and checks which are accepted, what an accepted module
 * offers, and that a refused one leaves the registry unchanged. A file is unpacked to a signed
 * payload, the signature is verified to reach the ELF image, and the image is then checked and
 * mapped. The helpers follow that path in both directions: Payload and Image take a file apart,
 * while Signed puts a changed image back behind a valid signature so that the later checks see it.
 * The registry is shared by all tests in the process, so they compare counts before and after and
 * assume no fixed number. Tests about exit or crashes run in a forked child.
 */
#include <gtest/gtest.h>

#include <elf.h>
#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include <sys/wait.h>
#include <unistd.h>

#include "runtime/ModuleFile.h"
#include "runtime/ModuleImage.h"
#include "runtime/ModuleSignature.h"
#include "runtime/Registry.h"

namespace {
// Set only in a forked child, just before it loads anything, and read by the leak checker's hook
// below.
bool forkedChild = false;
}

// A forked child ends with exit() to run the finalisers under test; leak
// checking has no meaning there.
extern "C" int __lsan_is_turned_off() { return forkedChild ? 1 : 0; }

namespace {

std::vector<uint8_t> ReadFile(const std::string& relative) {
    std::ifstream in(std::string(DURU_BINARY_DIR) + "/modules/" + relative, std::ios::binary);
    // A missing file is recorded as a failure and yields an empty vector, so the caller carries on
    // and may report further errors that follow from this one.
    EXPECT_TRUE(in) << relative;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Removes the file's outer wrapping and leaves the signed payload. On failure the result is empty,
// which is why callers see no exception.
std::vector<uint8_t> Payload(const std::string& relative) {
    std::string error;
    auto payload = rt::ModuleFile::Unpack(ReadFile(relative), error);
    EXPECT_TRUE(payload) << error;
    return payload ? *payload : std::vector<uint8_t>{};
}

// The image inside a module's signed payload.
std::vector<uint8_t> Image(const std::string& relative) {
    std::vector<uint8_t> payload = Payload(relative);
    std::span<const uint8_t> image;
    std::string error;
    EXPECT_TRUE(rt::ModuleSignature::Verify(payload, rt::ModuleSignature::BuildKey(), image, error)) << error;
    // Copied out because image is only a view and does not keep bytes alive after this function
    // returns.
    return {image.begin(), image.end()};
}

const rt::ModuleSignature::PrivateKey& BuildPrivateKey() {
    // The key file is read once, on the first call, and the result is kept for the whole run. A
    // key that cannot be read is reported here, and an empty key is then used.
    static const rt::ModuleSignature::PrivateKey key = [] {
        std::ifstream in(DURU_MODULE_KEY_FILE);
        std::string pem{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::string error;
        auto k = rt::ModuleSignature::ReadPrivateKey(pem, error);
        EXPECT_TRUE(k) << error;
        return k ? *k : rt::ModuleSignature::PrivateKey{};
    }();
    return key;
}

// An image signed as the build signs modules, so the checks after the
// signature see it.
std::vector<uint8_t> Signed(std::span<const uint8_t> image) {
    // The signature is made over whatever bytes are given, damaged or not. A case that goes
    // through here is thus refused for its content and not for a missing or stale signature.
    std::string error;
    auto payload = rt::ModuleSignature::Sign(image, BuildPrivateKey(), error);
    EXPECT_TRUE(payload) << error;
    return payload ? *payload : std::vector<uint8_t>{};
}

// Module images the process has mapped (or at least written out to map).
int MappedImages() {
    // Counts open descriptors whose link names a memory file of the loader. Tests take the number
    // before and after refused loads to show that nothing was written out for mapping.
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        // The error-code form is used so that a descriptor which cannot be resolved is skipped and
        // does not throw.
        std::error_code ec;
        auto target = std::filesystem::read_symlink(entry.path(), ec);
        if (!ec && target.string().find("memfd:duru-module") != std::string::npos) ++n;
    }
    return n;
}

// Keeps the loader's report lines while alive.
class ModuleReports {
public:
    // Installs a sink that writes into this object and remembers the one it replaced, which the
    // destructor puts back. The sink holds this, so the object must not be copied or moved, and
    // nested instances must end in reverse order, as scopes do.
    ModuleReports()
        : previous_(rt::SetModuleReportSink([this](std::string_view line) { lines.emplace_back(line); })) {}
    ~ModuleReports() { rt::SetModuleReportSink(std::move(previous_)); }
    bool Has(std::string_view part) const {
        return std::any_of(lines.begin(), lines.end(), [part](const std::string& l) {
            // The prefix must open the line, while the wanted fragment may stand anywhere in it.
            return l.find("module refused: ") == 0 && l.find(part) != std::string::npos;
        });
    }
    // Declared ahead of previous_, so it is already constructed when the initialiser of previous_
    // installs the sink that appends to it.
    std::vector<std::string> lines;

private:
    rt::ModuleReportSink previous_;
};

// The program header table of an image, to change in place.
struct Headers {
    // A reference, so Set changes the caller's image. The ELF header below is a copy taken at
    // construction and does not follow later edits to the bytes.
    std::vector<uint8_t>& bytes;
    Elf64_Ehdr eh;
    explicit Headers(std::vector<uint8_t>& b) : bytes(b) { std::memcpy(&eh, bytes.data(), sizeof eh); }
    Elf64_Phdr Get(size_t i) const {
        Elf64_Phdr ph;
        // Copied with memcpy because the table lies at an arbitrary place in a byte buffer, where
        // reading it through a struct pointer would not be valid C++.
        std::memcpy(&ph, bytes.data() + eh.e_phoff + i * sizeof ph, sizeof ph);
        return ph;
    }
    void Set(size_t i, const Elf64_Phdr& ph) { std::memcpy(bytes.data() + eh.e_phoff + i * sizeof ph, &ph, sizeof ph); }
    // Index of the n-th header of a type.
    size_t Find(uint32_t type, int n = 0) const {
        // The count goes down only on headers of the wanted type, since && skips the decrement
        // otherwise. With n = 1 the first match compares 1 with 0 and goes on, and the second
        // match is returned.
        for (size_t i = 0; i < eh.e_phnum; ++i)
            if (Get(i).p_type == type && n-- == 0) return i;
        // The failure is recorded and index 0 returned, so the caller goes on with the wrong
        // header but the test can no longer pass.
        ADD_FAILURE() << "no program header of type " << type;
        return 0;
    }
};

std::vector<std::string> TypeNames(const rt::Module* m) {
    std::vector<std::string> out;
    for (const rt::Type* t : m->Types()) out.push_back(t->FullName());
    return out;
}

TEST(ModuleFile, FlagsScramblingAndShortFiles) {
    // The same module stored in two ways: the first byte of the file is the flag, 0 for plain and
    // 2 for scrambled, and both must unpack to the same payload.
    std::vector<uint8_t> plain = ReadFile("flag0/Logic.dll"), scrambled = ReadFile("flag2/Logic.dll");
    ASSERT_GT(plain.size(), 64u);
    EXPECT_EQ(plain[0], 0);
    EXPECT_EQ(scrambled[0], 2);
    EXPECT_NE(plain, scrambled);
    EXPECT_EQ(Payload("flag0/Logic.dll"), Payload("flag2/Logic.dll"));
    // Two bytes go: the flag in front and one at the end.
    EXPECT_EQ(Payload("flag0/Logic.dll").size(), plain.size() - 2);  // the trailing byte is not handed on

    const auto& tables = rt::BuildScrambleTables();
    // Checking all 256 values shows that decrypt undoes encrypt and that no two bytes are
    // scrambled to the same one.
    for (int b = 0; b < 256; ++b) EXPECT_EQ(tables.decrypt[tables.encrypt[b]], b);

    struct Bad {
        std::vector<uint8_t> file;
        // A file needs at least the flag and the trailing byte, so a lone 0 is too short. Long
        // enough files with flag 1 or 3 get as far as the flag check, and the message names the
        // flag.
        const char* error;
    } bad[] = {{{}, "too short"}, {{0}, "too short"}, {{1, 5, 6}, "bad module flag 1"}, {{3, 0}, "bad module flag 3"}};
    for (auto& b : bad) {
        std::string error;
        EXPECT_FALSE(rt::ModuleFile::Unpack(b.file, error));
        EXPECT_NE(error.find(b.error), std::string::npos) << error;
    }
    std::string error;
    // Flag plus trailing byte is the shortest valid file. It succeeds with an empty payload, which
    // is distinct from the empty optional that marks a failure.
    auto empty = rt::ModuleFile::Unpack(std::vector<uint8_t>{2, 9}, error);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST(ModuleLoad, LoadsFromBytesAndListsTypesInOrder) {
    // The registry outlives this test, and the modules loaded here remain in it for the tests that
    // run later in the same process.
    auto& reg = rt::Registry::Instance();
    auto first = reg.Load(Payload("flag2/Logic.dll"));
    ASSERT_TRUE(first) << first.error;
    EXPECT_EQ(first.module->Name(), "Logic");
    EXPECT_TRUE(first.module->IsLoaded());
    // The order is part of the contract under test: the vectors are compared element by element,
    // so a sorted or shuffled listing would fail.
    EXPECT_EQ(TypeNames(first.module),
              (std::vector<std::string>{"TQ.START", "TQ.Module.All", "TQ.Unit", "TQ.Hero", "TQ.Side", "TQ.NoteAttribute"}));

    const rt::Type* start = first.module->FindType("TQ.START");
    const rt::MethodInfo* init = start->GetMethod("Init");
    ASSERT_TRUE(init && init->IsStatic());
    // Raises the first copy's counter to 1. This is what later tells its state apart from that of
    // the second copy.
    init->Call({});
    EXPECT_EQ(start->GetMethod("InitCount")->Call({}).As<int>(), 1);
    EXPECT_EQ(start->GetMethod("Greeting")->Call({}).As<std::string>(), "hello1");  // set up once

    const rt::Type* hero = first.module->FindType("TQ.Hero");
    rt::Object h = hero->CreateInstance();
    EXPECT_EQ(hero->GetMethod("Hit")->Call(h, 3).As<int>(), 7);
    EXPECT_EQ(hero->GetMethod("Kind")->Call(h).As<std::string>(), "hero");
    EXPECT_EQ(hero->GetField("name")->GetValue(h).As<std::string>(), "unit");
    rt::Object note = hero->GetCustomAttribute(first.module->FindType("TQ.NoteAttribute"), true);
    EXPECT_EQ(note.GetType()->GetField("text")->GetValue(note).As<std::string>(), "unit");
    // Enum values are turned to text through the type's description, here 1 to Right.
    EXPECT_EQ(first.module->FindType("TQ.Side")->Enum()->ToText(1), "Right");
    EXPECT_EQ(first.module->FindType("TQ.Unit")->BaseType(), reg.FindType("System.Object"));

    // The same bytes again: a second copy with its own state, found first by name.
    auto second = reg.Load(Payload("flag0/Logic.dll"));
    ASSERT_TRUE(second) << second.error;
    EXPECT_NE(second.module, first.module);
    const rt::Type* start2 = second.module->FindType("TQ.START");
    EXPECT_NE(start2, start);
    // Of two modules holding the same type name, the one loaded last wins the lookup; the older
    // one is still reachable through its own module pointer.
    EXPECT_EQ(reg.FindType("TQ.START"), start2);
    // The second copy's counter starts at 0 while the first still holds 1, so the two share no
    // static data.
    EXPECT_EQ(start2->GetMethod("InitCount")->Call({}).As<int>(), 0);
    EXPECT_EQ(start2->GetMethod("Greeting")->Call({}).As<std::string>(), "hello1");
    EXPECT_EQ(start->GetMethod("InitCount")->Call({}).As<int>(), 1);
    EXPECT_EQ(reg.FindModule("Logic"), second.module);

    // The images the loader maps can no longer change: their memory files are sealed.
    int images = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        auto target = std::filesystem::read_symlink(entry.path(), ec);
        if (ec || target.string().find("memfd:duru-module") == std::string::npos) continue;
        // Entries in this directory are named by descriptor number, which makes the name usable as
        // the argument of fcntl.
        int fd = std::stoi(entry.path().filename().string());
        int seals = ::fcntl(fd, F_GET_SEALS);
        // All four seals are wanted together: WRITE fixes the content, SHRINK and GROW fix the
        // size, and SEAL stops the set of seals from being changed. Masking ignores any other seal
        // the system reports.
        EXPECT_EQ(seals & (F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL),
                  F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
        ++images;
    }
    // Two loads in this test leave at least two images; earlier tests in the same process may have
    // added more.
    EXPECT_GE(images, 2);
}

// Each case damages one thing in a good image, or uses a module built to be refused, and expects a
// particular message. Checking the message matters as much as the refusal: it shows that the
// intended check stopped the load and not an earlier one.
TEST(ModuleLoad, DamagedOrRefusingModulesFailWithAMessage) {
    auto& reg = rt::Registry::Instance();
    std::vector<uint8_t> good = Image("flag0/Logic.dll");
    std::vector<uint8_t> garbage(4096);
    // A fixed seed gives the same garbage on every run, so the missing ELF magic can be relied on.
    std::mt19937 rng(7);
    for (auto& b : garbage) b = uint8_t(rng());
    std::vector<uint8_t> truncated(good.begin(), good.begin() + good.size() / 2);
    // 64 bytes is exactly the size of a 64-bit ELF header, so the header itself is complete but
    // everything it points to is gone.
    std::vector<uint8_t> headerOnly(good.begin(), good.begin() + 64);
    std::vector<uint8_t> wrongClass = good;
    wrongClass[4] = 1;  // 32-bit
    std::vector<uint8_t> phOutside = good;
    // Byte 38 belongs to the 8-byte table offset that begins at byte 32. In little-endian order it
    // holds bits 48 to 55, so the offset becomes enormous.
    phOutside[38] = 0x7F;  // program headers far past the end
    // A library name from the image must never send the loader searching the
    // file system: only libraries already in the process may be needed.
    auto renameNeeded = [&good](std::string_view to) {
        std::vector<uint8_t> bytes = good;
        // The length of 14 is given so that the closing zero takes part in the search and only the
        // end of a string can match. Both replacement names have 13 characters like the original,
        // so they fit in place and that zero still ends them.
        const std::string_view from("libgcc_s.so.1", 14);  // with its terminator
        auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
        EXPECT_NE(at, bytes.end());
        if (at != bytes.end()) std::copy(to.begin(), to.end(), at);
        return bytes;
    };
    // A module that asks for an executable stack would make every stack of
    // the process executable.
    std::vector<uint8_t> execStack = good;
    {
        Elf64_Ehdr eh;
        std::memcpy(&eh, execStack.data(), sizeof eh);
        // Only the stack header is touched; the execute flag is added to the flags it already has.
        for (size_t i = 0; i < eh.e_phnum; ++i) {
            const size_t at = eh.e_phoff + i * sizeof(Elf64_Phdr);
            Elf64_Phdr ph;
            std::memcpy(&ph, execStack.data() + at, sizeof ph);
            if (ph.p_type != PT_GNU_STACK) continue;
            ph.p_flags |= PF_X;
            std::memcpy(execStack.data() + at, &ph, sizeof ph);
        }
    }
    // Program headers the system loader would map wrongly or read past.
    auto layout = [&good](auto change) {
        // Starts from a fresh copy each time, so a change made for one case never shows up in
        // another.
        std::vector<uint8_t> bytes = good;
        Headers h(bytes);
        change(h);
        return bytes;
    };
    // Narrows layout to a single header: the n-th of a type is fetched, changed and written back.
    // The fourth PT_LOAD, number 3, is the data segment in the cases below.
    auto segment = [&layout](uint32_t type, int n, auto change) {
        return layout([&](Headers& h) {
            size_t i = h.Find(type, n);
            Elf64_Phdr ph = h.Get(i);
            change(ph);
            h.Set(i, ph);
        });
    };
    // The first dynamic relocation, changed.
    auto relocation = [&good](auto change) {
        std::vector<uint8_t> bytes = good;
        Elf64_Ehdr eh;
        std::memcpy(&eh, bytes.data(), sizeof eh);
        // Walks the section headers to the first relocation section that is not empty and changes
        // its first entry alone, leaving the rest of the image valid.
        for (size_t i = 0; i < eh.e_shnum; ++i) {
            Elf64_Shdr sh;
            std::memcpy(&sh, bytes.data() + eh.e_shoff + i * sizeof sh, sizeof sh);
            if (sh.sh_type != SHT_RELA || sh.sh_size == 0) continue;
            Elf64_Rela r;
            std::memcpy(&r, bytes.data() + sh.sh_offset, sizeof r);
            change(r);
            std::memcpy(bytes.data() + sh.sh_offset, &r, sizeof r);
            return bytes;
        }
        // Says that the image offered nothing to change, since the unchanged bytes returned next
        // would otherwise fail later with a misleading message.
        ADD_FAILURE() << "no relocations";
        return bytes;
    };
    // The error is a fragment that has to appear in the load result as well as in the report line.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* error;
    } cases[] = {
        {"empty", {}, "shorter than an ELF header"},
        {"garbage", garbage, "no ELF magic"},
        {"truncated", truncated, "outside the image"},
        {"header only", headerOnly, "outside the image"},
        {"32-bit", wrongClass, "64-bit"},
        {"program headers outside", phOutside, "program headers outside"},
        {"library not in the process", renameNeeded("libnotthere.1"), "needs libnotthere.1, which is not loaded"},
        {"library by path", renameNeeded("/tmp/evil.so1"), "names a library by path: /tmp/evil.so1"},
        {"executable stack", execStack, "asks for an executable stack"},
        {"throwing registration", Image("flag0/Throwing.dll"), "registration refused"},
        {"throwing static set-up", Image("flag0/ThrowingInit.dll"), "static set-up refused"},
        {"other layout", Image("flag0/OldLayout.dll"), "another runtime layout (version 999"},
        {"short key", Image("flag0/BadKey.dll"), "module key of 4 bytes"},
        {"framework's name", Image("flag0/Impostor.dll"), "the module name DuruRodev is the framework's"},
        // One byte of a segment's address: the data would load a megabyte
        // away from where its relocations write.
        {"segment address byte", segment(PT_LOAD, 3, [](Elf64_Phdr& ph) { ph.p_vaddr += 0x100000; }),
         "outside the loadable segments"},
        {"data moved with its dynamic section", layout([](Headers& h) {
             // The data segment, the dynamic section and the relro range move by the same
             // 0x100000, so they still agree with one another. Comparing headers among themselves
             // cannot find this, which is why another message is expected than for the segment
             // moved alone.
             for (uint32_t type : {uint32_t(PT_LOAD), uint32_t(PT_DYNAMIC), uint32_t(PT_GNU_RELRO)}) {
                 size_t i = h.Find(type, type == PT_LOAD ? 3 : 0);
                 Elf64_Phdr ph = h.Get(i);
                 ph.p_vaddr += 0x100000;
                 h.Set(i, ph);
             }
         }),
         "lies outside the segment that maps it"},
        {"relro over the zero-filled data", layout([](Headers& h) {
             const Elf64_Phdr data = h.Get(h.Find(PT_LOAD, 3));
             size_t i = h.Find(PT_GNU_RELRO);
             Elf64_Phdr ph = h.Get(i);
             // Chosen so that the range ends 0x1000 past the file-backed part of the data: its
             // start plus this size gives p_vaddr + p_filesz + 0x1000 of the data segment.
             ph.p_memsz = data.p_vaddr + data.p_filesz + 0x1000 - ph.p_vaddr;
             h.Set(i, ph);
         }),
         "outside the writable segments"},
        {"relocation into read-only data", relocation([](Elf64_Rela& r) { r.r_offset = 0x10; }),
         "writes outside the writable segments"},
        {"copy relocation", relocation([](Elf64_Rela& r) { r.r_info = ELF64_R_INFO(ELF64_R_SYM(r.r_info), R_X86_64_COPY); }),
         "not allowed in a module"},
        {"segments out of order", layout([](Headers& h) {
             // Exchanges two whole headers. Each remains valid by itself, but the addresses no
             // longer rise from one loadable segment to the next, as ELF requires.
             size_t a = h.Find(PT_LOAD, 1), b = h.Find(PT_LOAD, 2);
             Elf64_Phdr pa = h.Get(a), pb = h.Get(b);
             h.Set(a, pb);
             h.Set(b, pa);
         }),
         "overlaps or precedes"},
        {"overlapping segments", segment(PT_LOAD, 2, [](Elf64_Phdr& ph) { ph.p_vaddr -= 0x1000; }),
         "overlaps or precedes"},
        {"misaligned segment", segment(PT_LOAD, 1, [](Elf64_Phdr& ph) { ph.p_vaddr += 0x10; }), "not page-aligned"},
        {"alignment not a power of two", segment(PT_LOAD, 0, [](Elf64_Phdr& ph) { ph.p_align = 0x3000; }),
         "not page-aligned"},
        {"file part larger than memory", segment(PT_LOAD, 3, [](Elf64_Phdr& ph) { ph.p_filesz = ph.p_memsz + 8; }),
         "impossible size"},
        {"huge segment", segment(PT_LOAD, 3, [](Elf64_Phdr& ph) { ph.p_memsz = uint64_t(1) << 40; }),
         "impossible size"},
        // The data's file part stretched over its zero-filled part: the
        // system loader would fill the latter from whatever bytes follow.
        {"file part over the zero-filled data",
         segment(PT_LOAD, 3, [](Elf64_Phdr& ph) { ph.p_filesz += (ph.p_memsz - ph.p_filesz) / 2; }),
         "zero-filled section"},
        {"dynamic section moved", segment(PT_DYNAMIC, 0, [](Elf64_Phdr& ph) { ph.p_vaddr += 0x100000; }),
         "outside the loadable segments"},
        {"dynamic section read elsewhere", segment(PT_DYNAMIC, 0, [](Elf64_Phdr& ph) { ph.p_offset -= 0x10; }),
         "outside the loadable segments"},
        {"two dynamic sections", segment(PT_NOTE, 0, [](Elf64_Phdr& ph) { ph.p_type = PT_DYNAMIC; }),
         "appears twice"},
        {"relro over read-only data", segment(PT_GNU_RELRO, 0, [](Elf64_Phdr& ph) { ph.p_vaddr = 0; }),
         "outside the writable segments"},
        {"note outside", segment(PT_NOTE, 0, [](Elf64_Phdr& ph) { ph.p_vaddr += 0x7ff0000; }),
         "outside the loadable segments"},
        {"no loadable data", segment(PT_LOAD, 3, [](Elf64_Phdr& ph) { ph.p_type = PT_NULL; }),
         "outside the loadable segments"},
    };
    // Called before counting, so that whatever it registers is already part of the number compared
    // at the end.
    reg.Framework();
    size_t before = reg.Modules().size();
    for (auto& c : cases) {
        // A new collector for every case, so a line reported for an earlier one cannot satisfy
        // this check.
        ModuleReports reports;
        auto r = reg.Load(Signed(c.bytes));
        EXPECT_FALSE(r) << c.name;
        EXPECT_NE(r.error.find(c.error), std::string::npos) << c.name << ": " << r.error;
        EXPECT_TRUE(reports.Has(c.error)) << c.name;
    }
    // Every refusal must leave the list of modules as it was, and the good module must still load
    // after all of them.
    EXPECT_EQ(reg.Modules().size(), before);
    EXPECT_TRUE(reg.Load(Payload("flag0/Logic.dll")));
}

// Nothing of a payload that is not signed by the build is mapped, and the
// log says why; the registry stays as it was.
TEST(ModuleTrust, UnsignedForeignAndAlteredPayloadsAreRefusedBeforeMapping) {
    auto& reg = rt::Registry::Instance();
    reg.Framework();
    const std::vector<uint8_t> image = Image("flag0/Logic.dll");
    const std::vector<uint8_t> good = Payload("flag0/Logic.dll");
    std::string error;
    // A valid key that is not the build's: the signature made with it is correct for the image, so
    // only the choice of key can cause the refusal.
    auto otherKey = rt::ModuleSignature::NewPrivateKey(error);
    ASSERT_TRUE(otherKey) << error;
    auto foreign = rt::ModuleSignature::Sign(image, *otherKey, error);
    ASSERT_TRUE(foreign) << error;
    // Returns a copy with one bit inverted, which lets a case name the exact part of the payload
    // it disturbs.
    auto flipped = [&good](size_t at, uint8_t bit) {
        std::vector<uint8_t> bytes = good;
        bytes[at] ^= uint8_t(1u << bit);
        return bytes;
    };
    // Start of the trailer behind the image. As the cases below use it, the signature comes first,
    // the key id follows it and the marker holds the last byte.
    const size_t trailer = good.size() - rt::ModuleSignature::TrailerSize;
    // Another image's signature on this one.
    std::vector<uint8_t> swapped = image;
    {
        // Made with the right key but for different bytes, so marker and key id are in order and
        // only the comparison with the image can fail.
        std::vector<uint8_t> other = Payload("flag0/Throwing.dll");
        swapped.insert(swapped.end(), other.end() - rt::ModuleSignature::TrailerSize, other.end());
    }
    // The expected message depends on the part hit: a broken marker counts as not signed, a
    // changed key id as another key, and any change to the image or the signature as a mismatch.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* error;
    } cases[] = {
        {"another key", *foreign, "signed with another key"},
        {"bit in the ELF header", flipped(4, 0), "does not match its bytes"},
        {"bit in the code", flipped(image.size() / 2, 7), "does not match its bytes"},
        {"bit in the last image byte", flipped(trailer - 1, 3), "does not match its bytes"},
        {"bit in the signature", flipped(trailer + 10, 1), "does not match its bytes"},
        {"bit in the key id", flipped(trailer + rt::ModuleSignature::SignatureSize, 0), "signed with another key"},
        {"bit in the marker", flipped(good.size() - 1, 2), "not signed"},
        {"no signature", image, "not signed"},
        {"signature cut short", {good.begin(), good.end() - 1}, "not signed"},
        {"empty", {}, "not signed"},
        {"another image's signature", swapped, "does not match its bytes"},
    };
    const size_t modules = reg.Modules().size();
    // May be null if no test before this one loaded the module; the comparison at the end only
    // asks that the answer stays the same.
    const rt::Type* start = reg.FindType("TQ.START");
    const int mapped = MappedImages();
    for (auto& c : cases) {
        ModuleReports reports;
        auto r = reg.Load(c.bytes);
        EXPECT_FALSE(r) << c.name;
        EXPECT_NE(r.error.find("not a trusted module: "), std::string::npos) << c.name << ": " << r.error;
        EXPECT_NE(r.error.find(c.error), std::string::npos) << c.name << ": " << r.error;
        EXPECT_TRUE(reports.Has(c.error)) << c.name;
    }
    EXPECT_EQ(reg.Modules().size(), modules);
    EXPECT_EQ(reg.FindType("TQ.START"), start);
    // No new memory file appeared, so each payload was turned away before the loader wrote out an
    // image.
    EXPECT_EQ(MappedImages(), mapped);

    // The unaltered payload still loads, which shows that the refusals came from the alterations
    // and left no lasting effect.
    auto loaded = reg.Load(good);
    ASSERT_TRUE(loaded) << loaded.error;
    EXPECT_EQ(loaded.module->FindType("TQ.Hero")->GetMethod("Kind")->Call(loaded.module->FindType("TQ.Hero")->CreateInstance())
                  .As<std::string>(),
              "hero");
}

// Takes 1,000 random positions over the whole payload, trailer included, and flips one bit at
// each.
TEST(ModuleTrust, EverySingleBitFlipOfASignedModuleIsRefused) {
    auto& reg = rt::Registry::Instance();
    reg.Framework();
    const std::vector<uint8_t> good = Payload("flag0/Logic.dll");
    const size_t modules = reg.Modules().size();
    const int mapped = MappedImages();
    // The seed is fixed, so a failure at some byte comes back on the next run.
    std::mt19937_64 rng(20261227);
    std::vector<uint8_t> bytes = good;
    ModuleReports reports;
    for (int i = 0; i < 1000; ++i) {
        const size_t at = rng() % bytes.size();
        const uint8_t bit = uint8_t(1u << (rng() % 8));
        bytes[at] ^= bit;
        auto r = reg.Load(bytes);
        EXPECT_FALSE(r) << "byte " << at;
        EXPECT_NE(r.error.find("not a trusted module"), std::string::npos) << "byte " << at << ": " << r.error;
        // Flipping the same bit again restores it, so every round differs from the good payload by
        // exactly one bit and the buffer need not be copied.
        bytes[at] ^= bit;
    }
    // One collector spans the loop, so this asks for exactly one line per refusal.
    EXPECT_EQ(reports.lines.size(), 1000u);
    EXPECT_EQ(reg.Modules().size(), modules);
    EXPECT_EQ(MappedImages(), mapped);
    auto r = reg.Load(good);
    ASSERT_TRUE(r) << r.error;
    EXPECT_EQ(r.module->FindType("TQ.START")->GetMethod("Greeting")->Call({}).As<std::string>(), "hello1");
}

// The symbol of the module key moved to the last 4 bytes of the image's last
// segment: the key is not read past the segment's end.
TEST(ModuleLayout, ExportsAreReadOnlyInsideTheModulesSegments) {
    std::vector<uint8_t> image = Image("flag0/Logic.dll");
    Elf64_Ehdr eh;
    std::memcpy(&eh, image.data(), sizeof eh);
    auto section = [&](size_t i) {
        Elf64_Shdr sh;
        std::memcpy(&sh, image.data() + eh.e_shoff + i * sizeof sh, sizeof sh);
        return sh;
    };
    Headers h(image);
    const Elf64_Phdr last = h.Get(h.Find(PT_LOAD, 3));
    // Four bytes before the end of the segment in memory: the symbol's start is still inside, but
    // a longer key would run past the end.
    const uint64_t past = last.p_vaddr + last.p_memsz - 4;
    bool moved = false;
    for (size_t i = 0; i < eh.e_shnum && !moved; ++i) {
        Elf64_Shdr sh = section(i);
        if (sh.sh_type != SHT_DYNSYM) continue;
        // For a dynamic symbol table sh_link is the index of the section holding its names, and
        // st_name is an offset into that section.
        Elf64_Shdr strings = section(sh.sh_link);
        // The bound is on the end of an entry, so a partial one at the end of the section is not
        // read.
        for (uint64_t at = sh.sh_offset; at + sizeof(Elf64_Sym) <= sh.sh_offset + sh.sh_size; at += sizeof(Elf64_Sym)) {
            Elf64_Sym sym;
            std::memcpy(&sym, image.data() + at, sizeof sym);
            const char* name = reinterpret_cast<const char*>(image.data() + strings.sh_offset + sym.st_name);
            if (std::strcmp(name, "duru_module_key") != 0) continue;
            // Only the address changes. The name stays, so a lookup by name still finds the symbol
            // and leads to the new place.
            sym.st_value = past;
            std::memcpy(image.data() + at, &sym, sizeof sym);
            moved = true;
            break;
        }
    }
    // If the symbol were not found the image would be unaltered, and what follows would say
    // nothing about this rule.
    ASSERT_TRUE(moved);
    ModuleReports reports;
    auto r = rt::Registry::Instance().Load(Signed(image));
    EXPECT_FALSE(r);
    EXPECT_NE(r.error.find("an export lies outside the module's segments"), std::string::npos) << r.error;
}

// Runs `load` in a child process that then exits normally; its exit status.
template <class F>
int ExitStatusAfter(F load) {
    // Output still in the buffers would be copied into the child and written a second time when it
    // exits.
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        forkedChild = true;
        try {
            load();
        } catch (...) {
            // _Exit skips exit handlers and gives a status of its own, so an escaped exception is
            // not taken for a normal end and does not unwind into the copied test program.
            std::_Exit(99);
        }
        // A full exit, since this is what runs the exit handlers and static destructors that the
        // callers want to observe.
        std::exit(0);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    // Exit statuses go up to 255, so adding 1000 keeps signals apart from them; a segmentation
    // fault, signal 11 on Linux, comes back as 1011.
    if (WIFSIGNALED(status)) return 1000 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What of the Finalising test module ran at exit, in order.
TEST(ModuleFinalisers, RunAtExitOnlyForAcceptedModules) {
    const std::string log = testing::TempDir() + "finalising.log";
    // Refused before anything of it ran: it takes the framework's name.
    std::vector<uint8_t> image = Image("flag0/Finalising.dll");
    // The lengths are given because the literals contain zeros. Both are 11 bytes: the shorter
    // name is filled up with a second zero, so the copy replaces the old name completely and moves
    // nothing.
    const std::string_view from("Finalising\0", 11), to("DuruRodev\0\0", 11);
    auto at = std::search(image.begin(), image.end(), from.begin(), from.end());
    ASSERT_NE(at, image.end());
    std::copy(to.begin(), to.end(), at);
    struct Case {
        const char* name;
        std::vector<uint8_t> payload;
        bool refuse;
        bool loads;
        const char* ran;
    } cases[] = {
        {"accepted", Payload("flag0/Finalising.dll"), false, true, "destructor;finaliser;"},
        {"refused after its set-up ran", Payload("flag0/Finalising.dll"), true, false, ""},
        {"refused before its set-up ran", Signed(image), false, false, ""},
    };
    // A module that is accepted must run its destructor and then its finaliser when the process
    // ends. A refused one must run neither, whether or not its set-up had already begun.
    for (const auto& c : cases) {
        // Each case starts without a log. If the module writes nothing the file does not exist,
        // and reading it gives the empty text that the refused cases expect.
        std::filesystem::remove(log);
        int status = ExitStatusAfter([&] {
            ::setenv("DURU_FINALISING_LOG", log.c_str(), 1);
            // Set in the child alone, so the refusal does not carry over to the next case.
            if (c.refuse) ::setenv("DURU_REFUSE_FINALISING", "1", 1);
            ModuleReports quiet;
            // A load that ends otherwise than expected leaves with 98, which tells it apart from
            // an exception (99) and from a crash.
            if (bool(rt::Registry::Instance().Load(c.payload)) != c.loads) std::_Exit(98);
        });
        EXPECT_EQ(status, 0) << c.name;
        std::ifstream in(log);
        std::string ran{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_EQ(ran, c.ran) << c.name;
    }
    std::filesystem::remove(log);
}

// Random changes to the ELF and program headers of a signed module (signed
// again, as if the build had signed a damaged image): each is refused or
// loads, and the process goes on. Run in a child, so a crash is a failure
// and not the end of the test program.
TEST(ModuleLayout, MutatedHeadersNeverCrashTheLoader) {
    const std::vector<uint8_t> good = Image("flag0/Logic.dll");
    Elf64_Ehdr eh;
    std::memcpy(&eh, good.data(), sizeof eh);
    // Everything from the start of the file to the end of the program header table may be changed;
    // code and data stay as built.
    const size_t headerBytes = eh.e_phoff + size_t(eh.e_phnum) * sizeof(Elf64_Phdr);
    auto body = [&] {
        ModuleReports quiet;
        std::mt19937_64 rng(4242);
        std::vector<uint8_t> bytes = good;
        // The result of each load is ignored, as a random change may be harmless. What counts is
        // that the child survives all 3,000 rounds.
        for (int i = 0; i < 3000; ++i) {
            const int changes = 1 + int(rng() % 4);
            std::vector<std::pair<size_t, uint8_t>> undo;
            for (int k = 0; k < changes; ++k) {
                size_t at = rng() % headerBytes;
                undo.emplace_back(at, bytes[at]);
                bytes[at] = uint8_t(rng());
            }
            (void)rt::Registry::Instance().Load(Signed(bytes));
            // Undone in reverse because one position can be hit twice. If a byte goes from 5 to 8
            // and then to 3, the list holds 5 and 8; going backwards writes 8 and then 5, while
            // going forwards would leave 8.
            for (auto it = undo.rbegin(); it != undo.rend(); ++it) bytes[it->first] = it->second;
        }
        // The good image must still load afterwards. A failure ends with 97, since a failed
        // expectation in the child would not reach the parent.
        if (!rt::Registry::Instance().Load(Signed(good))) std::_Exit(97);
    };
    EXPECT_EQ(ExitStatusAfter(body), 0);
}

TEST(ModuleLoad, MetadataMustComeFromThisBuild) {
    auto& reg = rt::Registry::Instance();
    for (const char* name : {"DuruRodev", "mscorlib", "System.Core", "System"})
        EXPECT_EQ(reg.LoadMetadata(Payload(std::string("AOTDLL/") + name + ".dll")), rt::MetadataResult::Ok) << name;
    // A genuine metadata file, from which the case one byte short is made.
    std::vector<uint8_t> good = Payload("AOTDLL/DuruRodev.dll");
    std::vector<uint8_t> truncated(good.begin(), good.end() - 1);
    // The cases separate three answers: well-formed metadata with another build id, metadata with
    // the right id but the name Logic, and bytes that are not valid metadata at all, such as a
    // code module.
    struct Case {
        std::vector<uint8_t> bytes;
        rt::MetadataResult result;
    } cases[] = {
        {rt::Registry::MakeMetadata("DuruRodev", "00ff"), rt::MetadataResult::BuildMismatch},
        {rt::Registry::MakeMetadata("DuruRodev", ""), rt::MetadataResult::BuildMismatch},
        {rt::Registry::MakeMetadata("Logic", rt::Registry::BuildId()), rt::MetadataResult::UnknownModule},
        {truncated, rt::MetadataResult::BadFormat},
        {{}, rt::MetadataResult::BadFormat},
        {Payload("flag0/Logic.dll"), rt::MetadataResult::BadFormat},
    };
    for (auto& c : cases) EXPECT_EQ(reg.LoadMetadata(c.bytes), c.result) << rt::ToString(c.result);
    EXPECT_STREQ(rt::ToString(rt::MetadataResult::BuildMismatch), "BuildMismatch");
    EXPECT_FALSE(rt::Registry::BuildId().empty());
}

}  // namespace
