#pragma once
// The feedback form's state and the sending of a report to the feedback service. The model lives on
// the main thread; the form observes it and writes its fields back. Only the reply's reference
// reaches the log: the texts, the address and the diagnostics go into the request alone.

#include "Kestrova/Support/Observers.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Kestrova {

enum class FeedbackKind { bug, feature, feedback };

struct FeedbackKindInfo {
    FeedbackKind kind;
    std::string_view rawValue; // sent as `type`
    std::string_view title;
    std::string_view placeholder;
};
// In the order the form offers them.
extern const FeedbackKindInfo kFeedbackKinds[3];
const FeedbackKindInfo& info(FeedbackKind kind);

class FeedbackModel : public std::enable_shared_from_this<FeedbackModel> {
  public:
    struct Phase {
        enum class Case { editing, sending, sent, failed } is = Case::editing;
        std::string text; // the reference once sent, the message once failed
        static Phase editing() { return {}; }
        static Phase sending() { return {Case::sending, {}}; }
        static Phase sent(std::string ref) { return {Case::sent, std::move(ref)}; }
        static Phase failed(std::string message) { return {Case::failed, std::move(message)}; }
        bool operator==(const Phase&) const = default;
    };

    // Reads the remembered address and takes the diagnostics snapshot.
    FeedbackModel();

    FeedbackKind kind = FeedbackKind::bug;
    std::string title;
    std::string message;
    std::string email;
    bool includeDiagnostics = true;
    const Phase& phase() const { return phase_; }
    const std::string& diagnostics() const { return diagnostics_; }

    bool canSend() const;
    bool emailLooksValid() const;
    // Main thread; the reply is handled on the main thread again.
    void send();
    // The form writes a field, then tells the model.
    void changed();

    // `KSFeedbackURL` of the main bundle, read at each use, when it is a URL.
    static std::optional<std::string> endpoint();

    // Until the returned token is dropped.
    [[nodiscard]] std::shared_ptr<void> observe(std::function<void()> handler);

  private:
    void setPhase(Phase phase);
    void handleReply(int status, const std::string& body);

    Phase phase_;
    std::string diagnostics_;
    Observers observers_;
};

namespace FeedbackText {
// Spaces and tabs only; with line breaks also the newline characters.
enum class Trim { WhiteSpace, WhiteSpaceAndLineBreaks };
std::string trimmed(std::string_view text, Trim what);
} // namespace FeedbackText

} // namespace Kestrova
