#pragma once
// The desktop launcher's update: brings the client folder (the current
// folder + "agent/") up to date, file by file, with the server's current
// build folder.
//
//   owner->StartCoroutine(BF::CheckUpdateByPC::Begin([](BF::CheckUpdateByPC::Type t) { ... }));
//
// The built-in "version.json" ({"url": ..., "suffix": ..., "onlyName": ...})
// says where the text naming the build folder F lies; F's file list is
// compared with the installed list ("current_filelist.txt"), every changed
// file is downloaded from F without its last "/" + "_dw/" + path + ".dw",
// checked for size and CRC-32 and for the SHA-256 of F's signed manifest
// ("manifest.sig", see UpdateManifest.h), and moved into the client folder.
// The installed list is written after the comparison and after each pass
// (through a temporary file and a rename). A file failing kMaxRounds passes
// ends the update with UpdateError naming it. Names from the lists that
// would leave their folder are refused, logged, never written or deleted.
// The verified manifest is kept in the client folder: ClientReady tells
// whether the folder matches it (the launcher starts the client only then).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "resources/transfer/FileList.h"
#include "resources/transfer/IHttpDown.h"
#include "resources/update/UpdateManifest.h"
#include "runtime/Object.h"
#include "runtime/Routine.h"

#ifndef DURU_PC_UPDATE_SERVER
#define DURU_PC_UPDATE_SERVER "http://127.0.0.1/"
#endif

namespace BF {

class CheckUpdateByPC {
public:
    enum class Type : int32_t { None = 0, UpdateEnd = 1, UpdateError = 2 };
    static constexpr int kMaxRounds = 3;

    class Config : public rt::Instance {
    public:
        std::string title;
        std::string url = DURU_PC_UPDATE_SERVER "tq_pc/Build/version.txt";
        std::string suffix = DURU_PC_UPDATE_SERVER "tq_pc/Build/";
        bool onlyName = false;
        // `url` when onlyName is false; else `url` up to its last "/" with
        // the given URL's part from its last "/" on.
        std::string CheckURL(const std::string& given) const;
    };

    class Data {
    public:
        Data(std::string file, FileList::InfoRef info, const UpdateManifest* manifest);
        std::string file;
        FileList::InfoRef info;
        HttpDownRef http;
        int failures = 0;  // passes that ended in an error

        void Begin(const std::string& server_url, const std::string& local_path);
        // True once finished (error() tells how).
        bool Update();
        bool error() const;
        void ResetBegin();
        const std::string& url() const { return url_; }

    private:
        const UpdateManifest* manifest_;
        std::string url_, dst_file_, local_file_, error_;
    };

    // Reads the config, runs the update, calls `fun` once at the end.
    static rt::Routine Begin(std::function<void(Type)> fun);
    // The client folder: the current folder ("\" as "/", "/" ended) + "agent/".
    static const std::string& dataPath();
    // Tests: another client folder ("" is the default).
    static void SetDataPath(std::string path);
    // The key the manifest must be signed with (the build's module key
    // unless replaced; tests sign with a key of their own).
    static rt::ModuleSignature::PublicKey trustedKey;

    // Whether the client folder matches the manifest kept there; false with
    // the reason.
    static bool ClientReady(std::string& why);
};

}  // namespace BF
