// Shader assets arrive in bundles as source text: the shader's name, its
// "Queue" tag and its Program are read from it. Any text must give a name
// without quotes and a queue inside the range a tag can reach, or a refusal.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "engine/render/Shader.h"

using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string name = engine::Shader::NameInSource(text);
    Check(name.find('"') == std::string::npos);
    std::string program = engine::Shader::ProgramInSource(text);
    Check(program.find('"') == std::string::npos && program.size() <= size);
    int32_t queue = -1;
    if (engine::Shader::QueueInSource(text, queue)) Check(queue >= 0 && queue <= 5000);
    return 0;
}
