/*
 * Keeps one window maker for the process's world behind a lock, and supplies the in-memory window
 * while none is installed. Lookups return a copy, so a later installation does not change a maker
 * already handed out.
 */
#include "Kestrova/SelfTest/TestHostWindow.hpp"

#include "Platform/Components.hpp"
#include "Platform/Lock.hpp"
#include "Platform/Utf.hpp"

#include <algorithm>

namespace Kestrova {

namespace {

struct InstalledMaker {
    Platform::Lock lock;
    TestHostWindowMaker maker;
};

} // namespace

TestHostWindowMaker testHostWindowMaker() {
    auto& installed = Platform::shared<InstalledMaker>();
    std::lock_guard held(installed.lock);
    if (installed.maker) return installed.maker;
    return [](TestHostWindow::Callbacks callbacks) -> std::unique_ptr<TestHostWindow> {
        return std::make_unique<MemoryTestHostWindow>(std::move(callbacks));
    };
}

// Installing an empty maker brings the in-memory window back.
void installTestHostWindowMaker(TestHostWindowMaker maker) {
    auto& installed = Platform::shared<InstalledMaker>();
    std::lock_guard held(installed.lock);
    installed.maker = std::move(maker);
}

// The caret is clamped in UTF-16 units: for "abc", 9 becomes 3 and -2 becomes 0.
void MemoryTestHostWindow::replaceText(const std::string& text, long long caret) {
    text_ = text;
    auto length = static_cast<long long>(Platform::toUtf16(text).size());
    caret_ = std::clamp<long long>(caret, 0, length);
}

} // namespace Kestrova
