// Loads the Greeter module file named on the command line and calls it;
// exit code 0 when it greets.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/ModuleFile.h"
#include "runtime/Registry.h"

int main(int argc, char** argv) {
    // Exit code 2 marks wrong usage, apart from 1 for a module that fails to unpack, load or
    // greet.
    if (argc != 2) return 2;
    std::ifstream in(argv[1], std::ios::binary);
    // A file that cannot be opened yields no bytes, so it reaches Unpack as an empty vector.
    std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string error;
    auto payload = rt::ModuleFile::Unpack(file, error);
    if (!payload) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    auto r = rt::Registry::Instance().Load(*payload);
    if (!r) {
        std::fprintf(stderr, "%s\n", r.error.c_str());
        return 1;
    }
    const rt::Type* greeter = r.module->FindType("Outside.Greeter");
    // A type that is not found leaves the text empty, which fails the comparison below.
    std::string text = greeter ? greeter->GetMethod("Greet")->Call({}).As<std::string>() : "";
    std::printf("%s\n", text.c_str());
    return text == "hello outside" ? 0 : 1;
}
