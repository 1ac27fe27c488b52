#pragma once
// The application's folders, all below one root that the launcher or a test
// chooses. Without a chosen root they lie in "appdata" beside the program.
//   persistentDataPath  <root>/persistent    kept between runs
//   temporaryCachePath  <root>/cache/        may be cleared by the system; ends with "/"
//   dataPath            <root>/Assets        the application's data folder
#include <string>

namespace engine {

class AppFolders {
public:
    static void SetRoot(std::string root);  // an empty root restores the default
    static std::string root();

    static std::string persistentDataPath();
    static std::string temporaryCachePath();
    static std::string dataPath();
    // The built-in files' folder (BuiltinFiles::Location); before a package
    // is chosen, dataPath() + "/StreamingAssets".
    static std::string streamingAssetsPath();
};

}  // namespace engine
