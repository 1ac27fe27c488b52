#include <gtest/gtest.h>

#include <elf.h>
#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "runtime/ModuleFile.h"
#include "runtime/Registry.h"

namespace {

std::vector<uint8_t> ReadFile(const std::string& relative) {
    std::ifstream in(std::string(DURU_BINARY_DIR) + "/modules/" + relative, std::ios::binary);
    EXPECT_TRUE(in) << relative;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> Payload(const std::string& relative) {
    std::string error;
    auto payload = rt::ModuleFile::Unpack(ReadFile(relative), error);
    EXPECT_TRUE(payload) << error;
    return payload ? *payload : std::vector<uint8_t>{};
}

std::vector<std::string> TypeNames(const rt::Module* m) {
    std::vector<std::string> out;
    for (const rt::Type* t : m->Types()) out.push_back(t->FullName());
    return out;
}

TEST(ModuleFile, FlagsScramblingAndShortFiles) {
    std::vector<uint8_t> plain = ReadFile("flag0/Logic.dll"), scrambled = ReadFile("flag2/Logic.dll");
    ASSERT_GT(plain.size(), 64u);
    EXPECT_EQ(plain[0], 0);
    EXPECT_EQ(scrambled[0], 2);
    EXPECT_NE(plain, scrambled);
    EXPECT_EQ(Payload("flag0/Logic.dll"), Payload("flag2/Logic.dll"));
    EXPECT_EQ(Payload("flag0/Logic.dll").size(), plain.size() - 2);  // the trailing byte is not handed on

    const auto& tables = rt::BuildScrambleTables();
    for (int b = 0; b < 256; ++b) EXPECT_EQ(tables.decrypt[tables.encrypt[b]], b);

    struct Bad {
        std::vector<uint8_t> file;
        const char* error;
    } bad[] = {{{}, "too short"}, {{0}, "too short"}, {{1, 5, 6}, "bad module flag 1"}, {{3, 0}, "bad module flag 3"}};
    for (auto& b : bad) {
        std::string error;
        EXPECT_FALSE(rt::ModuleFile::Unpack(b.file, error));
        EXPECT_NE(error.find(b.error), std::string::npos) << error;
    }
    std::string error;
    auto empty = rt::ModuleFile::Unpack(std::vector<uint8_t>{2, 9}, error);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST(ModuleLoad, LoadsFromBytesAndListsTypesInOrder) {
    auto& reg = rt::Registry::Instance();
    auto first = reg.Load(Payload("flag2/Logic.dll"));
    ASSERT_TRUE(first) << first.error;
    EXPECT_EQ(first.module->Name(), "Logic");
    EXPECT_TRUE(first.module->IsLoaded());
    EXPECT_EQ(TypeNames(first.module),
              (std::vector<std::string>{"TQ.START", "TQ.Unit", "TQ.Hero", "TQ.Side", "TQ.NoteAttribute"}));

    const rt::Type* start = first.module->FindType("TQ.START");
    const rt::MethodInfo* init = start->GetMethod("Init");
    ASSERT_TRUE(init && init->IsStatic());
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
    EXPECT_EQ(first.module->FindType("TQ.Side")->Enum()->ToText(1), "Right");
    EXPECT_EQ(first.module->FindType("TQ.Unit")->BaseType(), reg.FindType("System.Object"));

    // The same bytes again: a second copy with its own state, found first by name.
    auto second = reg.Load(Payload("flag0/Logic.dll"));
    ASSERT_TRUE(second) << second.error;
    EXPECT_NE(second.module, first.module);
    const rt::Type* start2 = second.module->FindType("TQ.START");
    EXPECT_NE(start2, start);
    EXPECT_EQ(reg.FindType("TQ.START"), start2);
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
        int fd = std::stoi(entry.path().filename().string());
        int seals = ::fcntl(fd, F_GET_SEALS);
        EXPECT_EQ(seals & (F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL),
                  F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
        ++images;
    }
    EXPECT_GE(images, 2);
}

TEST(ModuleLoad, DamagedOrRefusingModulesFailWithAMessage) {
    auto& reg = rt::Registry::Instance();
    std::vector<uint8_t> good = Payload("flag0/Logic.dll");
    std::vector<uint8_t> garbage(4096);
    std::mt19937 rng(7);
    for (auto& b : garbage) b = uint8_t(rng());
    std::vector<uint8_t> truncated(good.begin(), good.begin() + good.size() / 2);
    std::vector<uint8_t> headerOnly(good.begin(), good.begin() + 64);
    std::vector<uint8_t> wrongClass = good;
    wrongClass[4] = 1;  // 32-bit
    std::vector<uint8_t> phOutside = good;
    phOutside[38] = 0x7F;  // program headers far past the end
    // A library name from the image must never send the loader searching the
    // file system: only libraries already in the process may be needed.
    auto renameNeeded = [&good](std::string_view to) {
        std::vector<uint8_t> bytes = good;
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
        for (size_t i = 0; i < eh.e_phnum; ++i) {
            const size_t at = eh.e_phoff + i * sizeof(Elf64_Phdr);
            Elf64_Phdr ph;
            std::memcpy(&ph, execStack.data() + at, sizeof ph);
            if (ph.p_type != PT_GNU_STACK) continue;
            ph.p_flags |= PF_X;
            std::memcpy(execStack.data() + at, &ph, sizeof ph);
        }
    }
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
        {"throwing registration", Payload("flag0/Throwing.dll"), "registration refused"},
        {"throwing static set-up", Payload("flag0/ThrowingInit.dll"), "static set-up refused"},
        {"other layout", Payload("flag0/OldLayout.dll"), "another runtime layout (version 999"},
        {"short key", Payload("flag0/BadKey.dll"), "module key of 4 bytes"},
        {"framework's name", Payload("flag0/Impostor.dll"), "the module name DuruRodev is the framework's"},
    };
    reg.Framework();
    size_t before = reg.Modules().size();
    for (auto& c : cases) {
        auto r = reg.Load(c.bytes);
        EXPECT_FALSE(r) << c.name;
        EXPECT_NE(r.error.find(c.error), std::string::npos) << c.name << ": " << r.error;
    }
    EXPECT_EQ(reg.Modules().size(), before);
}

TEST(ModuleLoad, MetadataMustComeFromThisBuild) {
    auto& reg = rt::Registry::Instance();
    for (const char* name : {"DuruRodev", "mscorlib", "System.Core", "System"})
        EXPECT_EQ(reg.LoadMetadata(Payload(std::string("AOTDLL/") + name + ".dll")), rt::MetadataResult::Ok) << name;
    std::vector<uint8_t> good = Payload("AOTDLL/DuruRodev.dll");
    std::vector<uint8_t> truncated(good.begin(), good.end() - 1);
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
