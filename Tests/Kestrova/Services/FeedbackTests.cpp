// The feedback model against a loopback server: what makes a report sendable, what the request
// carries, how each reply ends, and the window that holds the form.

#include "AgentScenario.hpp"
#include "LoopbackServer.hpp"

#include "Kestrova/Services/FeedbackModel.hpp"
#include "Kestrova/Settings/FeedbackWindowController.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace Kestrova::Testing {
namespace {

using Platform::seconds;
using Phase = FeedbackModel::Phase;

// Each test has its own server, and the bundle's info dictionary carries that server's address to
// the model. The helpers build a model, send it and read back what arrived.
struct FeedbackTest : AgentScenario {
    LoopbackServer server;

    FeedbackTest() { useEndpoint(server.url()); }
    // Without a url the KSFeedbackURL key is left out, which stands for a build with no feedback
    // address. The version keys stay, since the request's User-Agent and body repeat them.
    void useEndpoint(std::optional<std::string> url) {
        Platform::Bundle bundle;
        bundle.bundlePath = "/Applications/Kestrova.app";
        *bundle.info = {{"CFBundleShortVersionString", "2.1"}, {"CFBundleVersion", "57"}};
        if (url) (*bundle.info)["KSFeedbackURL"] = *url;
        sim.desktop.setBundle(bundle);
    }
    // The address field is not set here: a new model fills it from the address remembered by the
    // last send, so the order of sends within a test matters.
    std::shared_ptr<FeedbackModel> filled(std::string message = "It crashed") {
        auto model = std::make_shared<FeedbackModel>();
        model->message = std::move(message);
        return model;
    }
    // This relies on send() having set the phase to sending by the time it returns; otherwise the
    // wait would end at once with the old phase. A send that fails immediately also passes
    // straight through.
    Phase sendAndWait(FeedbackModel& model) {
        model.send();
        sim.runUntil([&] { return model.phase().is != Phase::Case::sending; });
        return model.phase();
    }
    // With nothing received this gives a null JSON value, so a comparison fails in plain sight and
    // back() is not called on an empty list.
    nlohmann::json lastBody() {
        auto received = server.received();
        return received.empty() ? nlohmann::json() : nlohmann::json::parse(received.back().body);
    }
};

TEST_F(FeedbackTest, SendNeedsAMessageAndAPlausibleAddress) {
    struct Case {
        std::string message, email;
        bool valid, canSend;
    };
    // Both texts are judged after trimming. The address is optional, so blanks alone are valid,
    // but once given it needs something before the @, a dot in the domain and no space inside. A
    // valid address does not make a blank message sendable, as the first row shows.
    const Case cases[] = {
        {" \n\t\n ", "", true, false},
        {" \n x \n", "", true, true},
        {"x", "me@example", false, false},
        {"x", "me@example.org", true, true},
        {"x", "  me@example.org\t", true, true},
        {"x", "me @example.org", false, false},
        {"x", "@example.org", false, false},
        {"x", "   ", true, true},
    };
    for (auto& row : cases) {
        SCOPED_TRACE(row.message + "|" + row.email);
        auto model = filled(row.message);
        model->email = row.email;
        EXPECT_EQ(model->emailLooksValid(), row.valid);
        EXPECT_EQ(model->canSend(), row.canSend);
    }
}

TEST_F(FeedbackTest, TheRequestCarriesTrimmedTextsAndOnlyWhatIsGiven) {
    auto model = filled("\n  It crashed \n");
    model->kind = FeedbackKind::feature;
    model->title = " \t ";
    model->email = "  me@example.org ";
    model->includeDiagnostics = false;
    // The server's standard reply names no reference, hence the empty text in the phase and the
    // "?" in the log below.
    EXPECT_EQ(sendAndWait(*model), Phase::sent(""));
    auto received = server.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_TRUE(received[0].head.starts_with("POST /feedback HTTP/1.1\r\n"));
    EXPECT_TRUE(received[0].has("Content-Type: application/json"));
    EXPECT_TRUE(received[0].has("User-Agent: Kestrova/2.1 (57)"));
    // Comparing the whole object also proves what is absent: the title held only blanks and the
    // diagnostics were switched off, so neither key may appear.
    EXPECT_EQ(lastBody(), (nlohmann::json{{"type", "feature"},
                                          {"message", "It crashed"},
                                          {"source", "app"},
                                          {"appVersion", "2.1 (57)"},
                                          {"osVersion", "macOS 14.5.0"},
                                          {"email", "me@example.org"}}));
    // The address is remembered in its trimmed form, without the spaces typed around it.
    EXPECT_EQ(Platform::Defaults::standard().string("feedbackEmail"), "me@example.org");
    EXPECT_EQ(logLines(), std::vector<std::string>{"feedback sent: ?"});

    // The second model is made after the first send, so it starts with the remembered address. Its
    // diagnostics switch is left alone and is on by default.
    auto second = filled("Again");
    EXPECT_EQ(second->email, "me@example.org");
    second->email = "";
    second->title = " Short ";
    EXPECT_EQ(sendAndWait(*second), Phase::sent(""));
    auto body = lastBody();
    EXPECT_EQ(body["title"], "Short");
    EXPECT_FALSE(body.contains("email"));
    EXPECT_EQ(body["diagnostics"], second->diagnostics());
    EXPECT_EQ(Platform::Defaults::standard().string("feedbackEmail"), ""); // remembered, also when empty
}

TEST_F(FeedbackTest, EachReplyEndsTheSendItsOwnWay) {
    struct Case {
        int status;
        std::string body;
        Phase phase;
    };
    // Of these statuses only 201 counts as sent; even 200 fails. A 500 shows the server's own
    // error text, while 429 has a fixed text that replaces "slow down". For 422 the fields are
    // listed by name, and a value that is not text, such as 3, is skipped, leaving the sentence
    // with its trailing space.
    const Case cases[] = {
        {201, R"({"ref":"FB-1234"})", Phase::sent("FB-1234")},
        {201, "", Phase::sent("")},
        {200, "{}", Phase::failed("The server answered with status 200.")},
        {500, R"({"error":"Try later"})", Phase::failed("Try later")},
        {422, R"({"fields":{"email":"invalid"}})", Phase::failed("The report was not accepted. email: invalid")},
        {422, R"({"fields":{"email":3}})", Phase::failed("The report was not accepted. ")},
        {429, R"({"error":"slow down"})", Phase::failed("Too many reports in a short time. Try again in a few minutes.")},
    };
    for (auto& row : cases) {
        SCOPED_TRACE(row.status);
        server.reply(row.status, row.body);
        auto model = filled();
        EXPECT_EQ(sendAndWait(*model), row.phase);
    }
    // An answer that is not HTTP has no status to read and is reported as 0, so the send still
    // ends and does not hang.
    server.replyRaw("SSH-2.0-OpenSSH\r\n");
    EXPECT_EQ(sendAndWait(*filled()), Phase::failed("The server answered with status 0."));
    // Only the references reach the log.
    EXPECT_EQ(logLines(), (std::vector<std::string>{"feedback sent: FB-1234", "feedback sent: ?"}));
}

TEST_F(FeedbackTest, NoServerAndNoAddressFailWithTheirTexts) {
    // Nothing is expected to listen on port 1, so the connection is refused and the failure comes
    // from the transport, not from a reply.
    useEndpoint("http://127.0.0.1:1/feedback");
    auto model = filled();
    EXPECT_EQ(sendAndWait(*model), Phase::failed("Could not reach the feedback server. Could not connect to the server."));
    EXPECT_TRUE(model->canSend()); // texts kept for another try

    // The address is looked up at each send and not kept from the model's creation, so the same
    // model now fails for a different reason.
    useEndpoint(std::nullopt);
    model->send();
    EXPECT_EQ(model->phase(), Phase::failed("No feedback address is configured in this build."));
    // A blank message cannot be sent either, yet the missing address is what gets reported: it is
    // checked first.
    auto blank = filled("  ");
    blank->send();
    EXPECT_EQ(blank->phase(), Phase::failed("No feedback address is configured in this build."));
    EXPECT_TRUE(server.received().empty());
}

TEST_F(FeedbackTest, TheWindowIsReusedWhileOpenAndFreshAfterClosing) {
    // This has to be stored before a window opens, because the form's model reads it when it is
    // created.
    Platform::Defaults::standard().set("feedbackEmail", "me@example.org");
    auto& controller = FeedbackWindowController::shared();
    controller.show(FeedbackKind::bug);
    auto window = controller.window();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->title, "Send Feedback");
    EXPECT_EQ(window->frame().size, (Platform::Size{560, 600}));
    EXPECT_EQ(window->styleMask() & Platform::WindowMask::resizable, 0u);
    auto model = controller.model();
    model->message = "draft";
    // While the window is open, a request for another kind changes nothing in the form: the draft
    // and its kind, bug, both survive.
    controller.show(FeedbackKind::feature);
    EXPECT_EQ(controller.window(), window);
    EXPECT_EQ(controller.model()->kind, FeedbackKind::bug);
    EXPECT_EQ(controller.model()->message, "draft");
    EXPECT_TRUE(sim.desktop.application().activationPolicies.empty()); // the Dock icon is left alone

    window->performClose();
    EXPECT_FALSE(controller.window());
    controller.show(FeedbackKind::feature);
    // Closing dropped the old form, so this show builds a new window and model that take the
    // requested kind. The draft is gone, but the remembered address is filled in again.
    EXPECT_NE(controller.window(), window);
    EXPECT_EQ(controller.model()->kind, FeedbackKind::feature);
    EXPECT_EQ(controller.model()->message, "");
    EXPECT_EQ(controller.model()->email, "me@example.org");
    // There were three calls to show, and each brought the program forward, including the one that
    // reused the open window.
    EXPECT_EQ(sim.desktop.application().activationsIgnoringOthers, 3);
}

} // namespace
} // namespace Kestrova::Testing
