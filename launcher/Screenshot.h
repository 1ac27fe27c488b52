#pragma once
// One picture of the whole screen for the headless launcher.
//
//   launcher::Screenshot shot("out/screen.png");  // from here on frames skip pixel work
//   ...                                           // at the goal:
//   shot.Arm();
//   while (shot.waiting()) shot.Frame(player);    // bounded by the caller
//
// Frames skip the rasteriser's pixel work (draws are still checked and the
// draw list still fills), which keeps a headless run cheap. Once armed, each
// Frame asks whether the screen has settled (no dialog of the dialog panel
// is still opening or closing); the first settled frame is drawn with pixels,
// every camera and the overlay canvases included, then the screen is read
// back, encoded as PNG and written with Utility::SaveToFile. Pixel work is
// off again afterwards. Main thread only.
#include <cstdint>
#include <string>

namespace engine {
class Player;
}

namespace launcher {

class Screenshot {
public:
    enum class Status { Idle, Waiting, Saved, Failed };

    explicit Screenshot(std::string file);
    // Puts the pixel-work switch back as it was found.
    ~Screenshot();
    Screenshot(const Screenshot&) = delete;
    Screenshot& operator=(const Screenshot&) = delete;

    // From now on the next settled frame is the picture (once).
    void Arm();
    // Steps one frame of `player`; while waiting and settled, that frame draws
    // pixels and is saved.
    void Frame(engine::Player& player);

    Status status() const noexcept { return status_; }
    bool waiting() const noexcept { return status_ == Status::Waiting; }
    const std::string& file() const noexcept { return file_; }
    // The picture's size once saved.
    int32_t width() const noexcept { return width_; }
    int32_t height() const noexcept { return height_; }
    // Why it failed, for the caller's verdict line.
    const std::string& error() const noexcept { return error_; }

    // Whether no dialog of the live dialog panel is in its open or close
    // animation (true without a panel or a dialog).
    static bool Settled();

private:
    void Save();

    std::string file_;
    Status status_ = Status::Idle;
    int32_t width_ = 0;
    int32_t height_ = 0;
    std::string error_;
    bool pixelWorkBefore_;
};

}  // namespace launcher
