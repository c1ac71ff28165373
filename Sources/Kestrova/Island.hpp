#pragma once
// Stand-in: the mode indicator. Remembers what it was asked to show, on the main queue.

#include "Platform/Lock.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Kestrova {

class Island : public std::enable_shared_from_this<Island> {
  public:
    struct State {
        bool expanded = false;
        std::string mode;
    };

    static Island& shared();
    void show(const std::string& mode, const std::string& detail, std::optional<std::string> status = {},
              std::optional<std::vector<std::string>> keys = {}, std::optional<std::string> text = {},
              std::optional<int> matchCount = {}, std::optional<std::string> hint = {},
              std::optional<double> hintFor = {}, std::optional<double> autoHide = {});
    void hide(const std::string& reason);
    State state();

  private:
    Platform::Lock lock_;
    State state_;
};

} // namespace Kestrova
