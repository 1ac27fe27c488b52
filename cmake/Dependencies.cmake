# Third-party libraries, all from Debian packages (scripts/setup.sh installs them).
set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(Boost 1.74 REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(CURL REQUIRED)
find_package(Freetype REQUIRED)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(LIBDW REQUIRED IMPORTED_TARGET libdw)

# What each layer group may use.
add_library(duru_ext_rt INTERFACE)
target_link_libraries(duru_ext_rt INTERFACE PkgConfig::LIBDW Boost::headers OpenSSL::Crypto ZLIB::ZLIB)

add_library(duru_ext_engine INTERFACE)
target_link_libraries(duru_ext_engine INTERFACE ZLIB::ZLIB PkgConfig::MINIZIP PNG::PNG JPEG::JPEG nlohmann_json::nlohmann_json
                      CURL::libcurl Freetype::Freetype)

add_library(duru_ext_base INTERFACE)
target_link_libraries(duru_ext_base INTERFACE ZLIB::ZLIB OpenSSL::Crypto nlohmann_json::nlohmann_json)
