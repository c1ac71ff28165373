// The program's bundle resources, the media player and the haptic performer of the simulated
// machine.

#include "Platform/Sim/DesktopModel.hpp"

#include "Platform/Files.hpp"

namespace Platform::Sim {

namespace {

// Plays a movie without showing anything: the one visible effect of playing is a timer on the main
// queue that fires when the rest of the duration has passed. Must be owned by a shared_ptr, since
// play() calls weak_from_this(). The player's own fields have no lock, so calls belong on the main
// queue, where reachEnd runs too.
class SimPlayer final : public MoviePlayer, public std::enable_shared_from_this<SimPlayer> {
  public:
    SimPlayer(std::shared_ptr<Desktop::Model> model, std::string path, SimMovie movie)
        : model_(std::move(model)), path_(std::move(path)), movie_(std::move(movie)) {}
    ~SimPlayer() override {
        if (pendingEnd_) pendingEnd_->cancel();
    }

    void play() override {
        // Recorded before the check below, so a play that changes nothing still shows up in the
        // scenario's list.
        record(MovieAction::Kind::play);
        // A second play while the timer runs would otherwise schedule a second end, and one after
        // the end would report it again.
        if (pendingEnd_ || ended_) return;
        // The queued block must not keep the player alive; once the last owner lets go, the end is
        // not reported.
        std::weak_ptr<SimPlayer> weak = weak_from_this();
        // Playing resumes where stop() left off: a 10 second movie stopped after 4 seconds
        // schedules its end 6 seconds from now.
        auto remaining = movie_.duration - played_;
        startedAt_ = Clock::now();
        pendingEnd_ = Queue::main()->asyncAfter(remaining, [weak] {
            if (auto player = weak.lock()) player->reachEnd();
        });
    }
    void stop() override {
        record(MovieAction::Kind::stop);
        // Without a running timer startedAt_ is out of date, and adding the time since then would
        // count it as played.
        if (!pendingEnd_) return;
        pendingEnd_->cancel();
        pendingEnd_.reset();
        played_ += std::chrono::duration_cast<Duration>(Clock::now() - startedAt_);
    }
    MovieFrame currentFrame() override { return movie_.still; }
    void onEnd(std::function<void()> ended) override { endNotice_ = std::move(ended); }

  private:
    void record(MovieAction::Kind kind) {
        std::unique_lock held(model_->lock);
        model_->movieActions.push_back({path_, kind});
    }
    void reachEnd() {
        // Both fields are settled before the notice runs, so a play() or stop() called from inside
        // it is recorded and does nothing else.
        pendingEnd_.reset();
        ended_ = true;
        auto notice = endNotice_; // the notice may replace itself
        if (notice) notice();
    }

    std::shared_ptr<Desktop::Model> model_;
    std::string path_;
    SimMovie movie_;
    std::shared_ptr<Cancellable> pendingEnd_;
    Duration played_ = Duration::zero();
    Clock::time_point startedAt_{};
    bool ended_ = false;
    std::function<void()> endNotice_;
};

class SimMovies final : public MovieSystem {
  public:
    explicit SimMovies(std::shared_ptr<Desktop::Model> model) : model_(std::move(model)) {}
    std::shared_ptr<MoviePlayer> open(const std::string& path) override {
        // Copied out under the lock, so that the file check and the player's construction run
        // without it.
        std::optional<SimMovie> movie;
        {
            std::unique_lock held(model_->lock);
            auto found = model_->movies.find(path);
            if (found != model_->movies.end()) movie = found->second;
        }
        // A movie opens if the scenario added it, marked it playable and its file exists on disk;
        // otherwise the caller gets null.
        if (!movie || !movie->playable || !Files::exists(path)) return nullptr;
        return std::make_shared<SimPlayer>(model_, path, *movie);
    }

  private:
    std::shared_ptr<Desktop::Model> model_;
};

class SimHaptics final : public Haptics {
  public:
    explicit SimHaptics(std::shared_ptr<Desktop::Model> model) : model_(std::move(model)) {}
    void perform(HapticPattern pattern) override {
        std::unique_lock held(model_->lock);
        model_->haptics.push_back(pattern);
    }

  private:
    std::shared_ptr<Desktop::Model> model_;
};

std::string resourcePath(const std::string& name, const std::string& ext) {
    return Files::join(Bundle::main().bundlePath, "Contents/Resources/" + name + "." + ext);
}

} // namespace

void installMedia(std::shared_ptr<Desktop::Model> model) {
    // The first call copies the pointer and the second moves it, so their order matters.
    installMovieSystem(std::make_shared<SimMovies>(model));
    installHaptics(std::make_shared<SimHaptics>(std::move(model)));
}

void Desktop::addBundleResource(const std::string& name, const std::string& ext, std::string_view bytes) {
    auto path = resourcePath(name, ext);
    // The resource folder may not exist yet, and the write needs it.
    Files::createDirectories(Files::parent(path));
    Files::writeAtomically(path, bytes);
}

void Desktop::removeBundleResource(const std::string& name, const std::string& ext) {
    Files::remove(resourcePath(name, ext));
}

void Desktop::addMovie(const std::string& path, SimMovie movie) {
    std::unique_lock held(model_->lock);
    // Adding a path again replaces its movie for later opens; players already open keep the
    // SimMovie they were built with.
    model_->movies[path] = std::move(movie);
}

std::vector<MovieAction> Desktop::movieActions() {
    std::unique_lock held(model_->lock);
    return model_->movieActions;
}

std::vector<HapticPattern> Desktop::hapticsPlayed() {
    std::unique_lock held(model_->lock);
    return model_->haptics;
}

} // namespace Platform::Sim
