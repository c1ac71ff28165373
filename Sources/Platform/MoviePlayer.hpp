#pragma once
// MoviePlayer: plays one movie file into a view, as the system's media player does. Opening a file
// answers a player, or none when the file cannot be played here. Playback runs on the system's
// clock; the end notice comes once, on the main thread, when playback reaches the end. Main thread.
//
// The player owns no loop or thread of the program's: whatever decodes the movie is the system's.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Platform {

// One frame of the movie as 8-bit RGBA rows, top row first.
struct MovieFrame {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    bool empty() const { return width <= 0 || height <= 0; }
};

class MoviePlayer {
  public:
    virtual ~MoviePlayer() = default;
    // None when the file is missing or cannot be played.
    static std::shared_ptr<MoviePlayer> open(const std::string& path);

    virtual void play() = 0;
    virtual void stop() = 0;
    virtual MovieFrame currentFrame() = 0;
    // Replaces the end notice; an empty function removes it.
    virtual void onEnd(std::function<void()> ended) = 0;
};

// Opens movie files for the world; the program's own answers "cannot play" on this machine.
class MovieSystem {
  public:
    virtual ~MovieSystem() = default;
    virtual std::shared_ptr<MoviePlayer> open(const std::string& path) = 0;
};
void installMovieSystem(std::shared_ptr<MovieSystem> implementation);

} // namespace Platform
