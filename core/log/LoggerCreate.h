#pragma once
// Start-up of the log file: one new file per start of the application and per
// restart, in the application's temporary cache folder.
#include <string>

namespace BF {

class LoggerCreate {
public:
    // "{0}/Logger{1}-{2}-{3}-{4}-{5}-{6}.log" for the current local time.
    static std::string FullPath();
    // Makes a new threaded writer on FullPath, or on FullPath with "-<process
    // id>" before ".log" when a file of that name exists (earlier .log files
    // of the folder deleted), installs it with Logger and makes LoggerInstance the active
    // sink. A writer made by an earlier Init is released once the callers
    // queueing into it are done (its queue written out, its thread joined, its
    // engine log hook removed); entries given to it later go to the new one.
    static void Init();
    // Releases the current writer; later entries are dropped. For shutdown and tests.
    static void Release();
};

}  // namespace BF
