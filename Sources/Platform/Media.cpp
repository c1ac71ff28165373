#include "Platform/Haptics.hpp"
#include "Platform/MoviePlayer.hpp"

#include "Platform/Components.hpp"

namespace Platform {

namespace {

class NoHaptics final : public Haptics {
  public:
    void perform(HapticPattern) override {}
};

// No media framework is linked into this build: every movie "cannot play".
class NoMovies final : public MovieSystem {
  public:
    std::shared_ptr<MoviePlayer> open(const std::string&) override { return nullptr; }
};

// Per world, so a simulation's performer and movies end with its scenario.
struct InstalledMedia {
    std::shared_ptr<Haptics> haptics = std::make_shared<NoHaptics>();
    std::shared_ptr<MovieSystem> movies = std::make_shared<NoMovies>();
};

} // namespace

Haptics& haptics() {
    return *shared<InstalledMedia>().haptics;
}

void installHaptics(std::shared_ptr<Haptics> implementation) {
    shared<InstalledMedia>().haptics =
        implementation ? std::move(implementation) : std::make_shared<NoHaptics>();
}

std::shared_ptr<MoviePlayer> MoviePlayer::open(const std::string& path) {
    auto movies = shared<InstalledMedia>().movies; // the open may install anew
    return movies->open(path);
}

void installMovieSystem(std::shared_ptr<MovieSystem> implementation) {
    shared<InstalledMedia>().movies =
        implementation ? std::move(implementation) : std::make_shared<NoMovies>();
}

} // namespace Platform
