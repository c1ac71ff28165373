// The feedback form as a person uses it: typed into with synthetic keys, sent against a loopback
// server, Esc and Return, the kind's placeholder, the address footer, the sending and failed bar,
// the thank-you; each face saved for a person to look at.

#include "UITestSupport.hpp"

#include "Kestrova/Settings/FeedbackWindowController.hpp"
#include "Kestrova/UI/FeedbackView.hpp"
#include "Kestrova/UI/Glass.hpp"
#include "Platform/Bundle.hpp"
#include "Platform/Sim/TestHttpServer.hpp"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <QFontMetricsF>
#include <QRegularExpression>
#include <QTextDocumentFragment>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace Kestrova::Testing {
namespace {

using Phase = FeedbackModel::Phase;
using Platform::seconds;

// Drives the feedback form with synthetic keys and clicks on a simulated desktop, while a loopback
// HTTP server answers the reports. The constructor puts that server's address into the bundle's
// info before a test opens the form. The window controller is a shared instance that outlives each
// test, so the destructor closes a window left open. A test opens the form, acts on its parts,
// lets simulated time run so that the changes take effect, and then checks the widgets, the
// model's phase and the requests the server recorded.
struct FeedbackViewTest : DrawingScenario {
    Platform::Sim::TestHttpServer server;
    FeedbackWindowController& controller = FeedbackWindowController::shared();

    FeedbackViewTest() {
        // A success without a reference is the default reply; tests that need a reference or a
        // failure set their own before sending.
        server.setDefault({201, ""});
        Platform::Bundle bundle;
        bundle.bundlePath = "/Applications/Kestrova.app";
        *bundle.info = {{"CFBundleShortVersionString", "2.1"}, {"CFBundleVersion", "57"},
                       {"KSFeedbackURL", server.url("/feedback")}};
        sim.desktop.setBundle(bundle);
    }
    ~FeedbackViewTest() override {
        if (controller.window()) controller.window()->performClose();
    }
    UI::FeedbackView& open(FeedbackKind kind = FeedbackKind::bug) {
        // Also called in the middle of a test to get at the form already on screen. References to
        // its parts taken earlier are used afterwards, so showing an open form has to keep the
        // same view.
        controller.show(kind);
        auto* view = dynamic_cast<UI::FeedbackView*>(UI::contentWidget(*controller.window()));
        EXPECT_TRUE(view);
        return *view;
    }
    const UI::FeedbackView::Parts& parts() { return open().parts(); }
    FeedbackModel& model() { return *controller.model(); }
    void type(QWidget* field, const QString& text) {
        QTest::keyClicks(field, text);
        // A moment of simulated time lets work queued by the keys run before the caller checks
        // anything.
        sim.runFor(Platform::milliseconds(1));
    }
    void press(QWidget* widget, Qt::Key key) {
        QTest::keyClick(widget, key);
        sim.runFor(Platform::milliseconds(1));
    }
    void sendAndWait(QWidget* from) {
        // The count is taken before the key press because the phase is not yet sending at that
        // point either. Waiting on the phase alone could end at once; a new request and a phase
        // that has moved on together mean the reply was handled.
        auto requests = server.requests().size();
        press(from, Qt::Key_Return);
        sim.runUntil([&] {
            return server.requests().size() > requests && model().phase().is != Phase::Case::sending;
        });
    }
    nlohmann::json lastBody() {
        auto requests = server.requests();
        // Without a request this gives a null value, since back() on an empty list is undefined.
        return requests.empty() ? nlohmann::json() : nlohmann::json::parse(requests.back().body);
    }
    // As a person sees it, once the toolkit has laid out what changed.
    void keepView(const std::string& name) {
        sim.runFor(Platform::milliseconds(1));
        keep(UI::Render::widget(open()), name);
    }
};

TEST_F(FeedbackViewTest, TheDetailsTakeTheFocusAfterAShortWait) {
    auto& view = open();
    // The two checks bracket the delay: no focus on the details after 0.1 seconds, focus there
    // after 0.2.
    sim.runFor(seconds(0.1));
    EXPECT_NE(view.focusWidget(), view.parts().details);
    sim.runFor(seconds(0.1));
    EXPECT_EQ(view.focusWidget(), view.parts().details);
}

TEST_F(FeedbackViewTest, TheFirstShownFormIsLaidOutAsAfterwardsAndTheWindowFitsIt) {
    auto& view = open();
    auto& form = view.parts();
    // The heights are those of the parents, because the row is the widget around each control.
    auto heights = [&] {
        std::vector<int> list;
        for (auto* row : {form.email->parentWidget(), form.diagnosticsSwitch->parentWidget(),
                          form.disclosure->parentWidget()})
            list.push_back(row->height());
        return list;
    };
    // Read before any simulated time passes, so it captures the layout of the very first showing.
    // Running time first would hide a form that only settles later.
    auto first = heights();
    sim.runFor(Platform::milliseconds(1)); // the toolkit's own relayout
    EXPECT_EQ(heights(), first);
    EXPECT_EQ(controller.window()->frame().size, (Platform::Size{560, double(view.heightForWidth(560))}));
}

TEST_F(FeedbackViewTest, TheFirstOpenIsAsTallAsAfterTheFirstEdit) {
    auto& view = open();
    sim.runFor(seconds(0.3));
    // The height has to stay the same both when the first letter hides the placeholder and when
    // deleting it leaves the field empty again.
    auto first = controller.window()->frame().size.height;
    keep(UI::Render::widget(view), "feedback-first-open");
    QTest::keyClicks(view.parts().details, "a");
    sim.runFor(seconds(0.3));
    EXPECT_EQ(controller.window()->frame().size.height, first);
    QTest::keyClick(view.parts().details, Qt::Key_Backspace);
    sim.runFor(seconds(0.3));
    EXPECT_EQ(controller.window()->frame().size.height, first);
    keep(UI::Render::widget(view), "feedback-after-first-edit");
}

TEST_F(FeedbackViewTest, ThePlaceholderFollowsTheKindUntilAnythingIsTyped) {
    for (auto& kind : kFeedbackKinds) {
        auto& view = open(kind.kind);
        EXPECT_EQ(view.parts().placeholder->text().toStdString(), kind.placeholder);
        EXPECT_FALSE(view.parts().placeholder->isHidden());
        keep(UI::Render::widget(view), "feedback-" + std::string(kind.rawValue));
        // Closing the window makes the next round start from a newly opened form with its own
        // kind.
        controller.window()->performClose();
    }
    auto& form = parts();
    QTest::mouseClick(form.kinds[2], Qt::LeftButton);
    EXPECT_EQ(model().kind, FeedbackKind::feedback);
    EXPECT_EQ(form.placeholder->text().toStdString(), info(FeedbackKind::feedback).placeholder);
    // One space is enough to hide the placeholder, because the field is no longer empty, but it
    // does not count as a message.
    type(form.details, " ");
    EXPECT_TRUE(form.placeholder->isHidden());
    EXPECT_FALSE(form.send->isEnabled()); // a blank message
}

TEST_F(FeedbackViewTest, AnAddressWithoutADotShowsTheFooterAndKeepsSendOff) {
    auto& form = parts();
    type(form.details, "It crashed");
    EXPECT_TRUE(form.send->isEnabled());
    type(form.email, "me@example");
    EXPECT_FALSE(form.footer->isHidden());
    EXPECT_FALSE(form.send->isEnabled());
    press(form.email, Qt::Key_Return); // the default action does nothing while Send is off
    EXPECT_TRUE(server.requests().empty());
    // The address is optional: an empty one hides the footer and turns Send on again, where the
    // incomplete one kept it off.
    form.email->clear();
    sim.runFor(Platform::milliseconds(1));
    EXPECT_TRUE(form.footer->isHidden());
    EXPECT_TRUE(form.send->isEnabled());
}

TEST_F(FeedbackViewTest, ReturnSendsWhatWasTypedAndTheThankYouNamesTheReference) {
    server.setDefault({201, R"({"ref":"KS-4821"})"});
    auto& form = parts();
    type(form.summary, "Crash on paste");
    type(form.details, "It crashed");
    // The spaces around the address are there on purpose: the body checked below must carry it
    // without them.
    type(form.email, "  me@example.org ");
    // Diagnostics start switched on, so one click turns them off. The preview's row then hides,
    // and the request leaves the key out altogether instead of sending it empty.
    QTest::mouseClick(form.diagnosticsSwitch, Qt::LeftButton);
    EXPECT_FALSE(model().includeDiagnostics);
    EXPECT_TRUE(form.disclosure->parentWidget()->isHidden());
    keepView("feedback-filled");
    // Kept for comparison, since the window is expected to shrink once the thank-you replaces the
    // form.
    auto formHeight = controller.window()->frame().size.height;
    // Return in the multi-line details field sends the report; the message checked below has no
    // line break added to it.
    sendAndWait(form.details);
    auto body = lastBody();
    EXPECT_EQ(body["title"], "Crash on paste");
    EXPECT_EQ(body["message"], "It crashed");
    EXPECT_EQ(body["email"], "me@example.org");
    EXPECT_FALSE(body.contains("diagnostics"));
    EXPECT_EQ(model().phase(), Phase::sent("KS-4821"));
    EXPECT_FALSE(form.sent->isHidden());
    EXPECT_EQ(form.sentText->text().toStdString(), "Your report is KS-4821. Mention it if you write to us about it.");
    EXPECT_TRUE(form.sentText->textInteractionFlags() & Qt::TextSelectableByMouse);
    keepView("feedback-sent");
    // The thank-you's window is as tall as the thank-you.
    EXPECT_LT(controller.window()->frame().size.height, formHeight);
    EXPECT_EQ(controller.window()->frame().size.height, open().heightForWidth(560));
    press(form.done, Qt::Key_Return);
    EXPECT_FALSE(controller.window());
}

TEST_F(FeedbackViewTest, AReplyWithoutAReferenceThanksPlainly) {
    auto& form = parts();
    type(form.details, "x");
    // The fixture's default reply has an empty body, so there is no reference to name.
    sendAndWait(form.details);
    EXPECT_EQ(form.sentText->text().toStdString(), "Your report was sent.");
}

TEST_F(FeedbackViewTest, AFailureStaysInTheBarWhileTheUserEditsUntilTheNextSend) {
    // Status 429 has a message of its own, although the reply's body is empty.
    server.setDefault({429, ""});
    auto& form = parts();
    type(form.details, "It crashed");
    sendAndWait(form.details);
    auto message = "Too many reports in a short time. Try again in a few minutes.";
    EXPECT_EQ(form.failure->text().toStdString(), message);
    EXPECT_FALSE(form.failure->isHidden());
    // Typing after a failure must not clear the message; only the next send replaces it.
    type(form.details, " again");
    EXPECT_EQ(form.failure->text().toStdString(), message);
    EXPECT_FALSE(form.failure->isHidden());
    keepView("feedback-failed");

    server.setDefault({201, ""});
    // Holding the reply keeps the form in its sending phase for as long as the checks need.
    // sendAndWait would not do here, because it waits for that phase to end.
    server.hold();
    press(form.details, Qt::Key_Return);
    // The failed send was the first request, so this one makes two.
    ASSERT_TRUE(sim.runUntil([&] { return server.requests().size() == 2; }));
    EXPECT_EQ(model().phase(), Phase::sending());
    EXPECT_TRUE(form.failure->isHidden());
    EXPECT_FALSE(form.spinner->isHidden());
    EXPECT_EQ(form.sending->text().toStdString(), "Sending…");
    EXPECT_FALSE(form.send->isEnabled());
    // Cancel stays available during a send, while Send is off so that the same report cannot go
    // out twice.
    EXPECT_TRUE(form.cancel->isEnabled());
    keepView("feedback-sending");
    // The spinner turns while the reply is out.
    auto before = UI::Render::widget(*form.spinner);
    // The spinner moves with simulated time, so two pictures a quarter of a second apart must
    // differ.
    sim.runFor(seconds(0.25));
    EXPECT_NE(UI::Render::widget(*form.spinner), before);
    server.release();
    sim.runUntil([&] { return model().phase().is != Phase::Case::sending; });
    EXPECT_EQ(model().phase(), Phase::sent(""));
    EXPECT_TRUE(form.spinner->isHidden());
}

TEST_F(FeedbackViewTest, EscClosesTheFormAndReopeningStartsAfreshWithTheLastAddress) {
    // Here the reply names its own error, and that text is shown in the bar.
    server.setDefault({500, R"({"error":"Busy"})"});
    auto& form = parts();
    type(form.details, "It crashed");
    type(form.email, "me@example.org");
    sendAndWait(form.details);
    EXPECT_EQ(form.failure->text().toStdString(), "Busy");
    press(form.details, Qt::Key_Escape);
    EXPECT_FALSE(controller.window());
    // This opens a new form after the old one closed, so the checks use the new parts. The address
    // is kept although the send failed; the message and the failure text are not.
    auto& again = parts();
    EXPECT_EQ(again.details->toPlainText(), "");
    EXPECT_EQ(again.email->text(), "me@example.org");
    EXPECT_TRUE(again.failure->isHidden());
}

TEST_F(FeedbackViewTest, TheDiagnosticsPreviewKeepsItsStateAcrossTheSwitch) {
    auto& form = parts();
    EXPECT_TRUE(form.diagnostics->isHidden());
    auto closedHeight = controller.window()->frame().size.height;
    QTest::mouseClick(form.disclosure, Qt::LeftButton);
    sim.runFor(Platform::milliseconds(1));
    EXPECT_FALSE(form.diagnostics->isHidden());
    // What is sent, shown with a place to break after each comma: a line of identifiers ends
    // between two of them, never inside one or past the edge.
    auto shown = QTextDocumentFragment::fromHtml(form.diagnostics->text()).toPlainText();
    // The added break points are zero-width spaces. With them removed, the preview must match the
    // model's text exactly, and there must be one for each comma.
    EXPECT_EQ(QString(shown).remove(QChar(0x200B)).toStdString(), model().diagnostics());
    EXPECT_EQ(shown.count(QChar(0x200B)), shown.count(','));
    QFontMetricsF metrics(form.diagnostics->font());
    // Splitting at whitespace and at the break points gives the pieces that cannot wrap; each has
    // to fit the label's width by itself.
    for (auto& word : QString(shown).split(QRegularExpression("[\\s\u200B]"), Qt::SkipEmptyParts))
        EXPECT_LE(metrics.horizontalAdvance(word), form.diagnostics->width()) << word.toStdString();
    // The window grows to show every line of it.
    auto& view = open();
    EXPECT_GT(controller.window()->frame().size.height, closedHeight);
    EXPECT_EQ(controller.window()->frame().size.height, view.heightForWidth(560));
    EXPECT_GE(form.diagnostics->height(), form.diagnostics->heightForWidth(form.diagnostics->width()));
    keepView("feedback-diagnostics");
    // Switching diagnostics off hides the row, and switching them on again must bring the preview
    // back still unfolded, without another click on the disclosure.
    QTest::mouseClick(form.diagnosticsSwitch, Qt::LeftButton);
    EXPECT_TRUE(form.disclosure->parentWidget()->isHidden());
    QTest::mouseClick(form.diagnosticsSwitch, Qt::LeftButton);
    EXPECT_FALSE(form.diagnostics->isHidden());
}

} // namespace
} // namespace Kestrova::Testing
