#pragma once
// The folder roots of the resources, computed from engine::AppFolders when
// first used (and written to the engine's debug log then). Reset() makes the
// next use compute them again (tests that change the folders).
#include <string>

class ResourcesPath {
public:
    static constexpr const char* PlatformKey = "ad";
    static std::string dataPath();             // the application's data path
    static std::string streamingAssetsPath();  // the built-in files + "/"
    static std::string projectPath();          // dataPath + "/../"
    static std::string LocalBasePath();        // persistent folder + "/"
    static std::string LocalDataPath();        // LocalBasePath + "Data/"
    static std::string LocalTempPath();        // temporary cache folder (ends with "/")
    static std::string WritePath();            // persistent folder + "/"
    static std::string buildPath();            // projectPath without its last "/" + "/Pack/ad/"
    static std::string MicroendPath();         // LocalBasePath + "Microend/"
    static void Reset();
};
