#pragma once
// Starting programs and the process's current folder.
//
//   std::string error;
//   if (!device::StartProcess("/opt/game/Client.exe", {"-R"}, "/opt/game/", error)) ... error ...
//
// The program runs as a new process with the given arguments in the working
// folder, without a shell (nothing in the arguments is interpreted), its
// output not redirected, not waited for. False, with the reason, when it
// cannot start (no such program, not executable, no such folder): the
// failure of the start itself is reported, not left to a child that quits.
#include <string>
#include <vector>

namespace device {

bool StartProcess(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& workingFolder, std::string& error);

// The process's current folder ("" when it cannot be read).
std::string CurrentFolder();

}  // namespace device
