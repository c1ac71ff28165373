#include "TemporaryHome.hpp"

#include <gtest/gtest.h>

#ifdef KS_TEST_MAIN_QT
#include "Kestrova/UI/QtToolkit.hpp"
#endif

#include <cstdio>

int main(int argc, char** argv) {
    // Static, so that a test ending the process with exit() still has the folder removed.
    static KsTesting::TemporaryHome home("test");
    if (!home.made()) {
        std::fprintf(stderr, "cannot make a temporary HOME for the tests\n");
        return 1;
    }
#ifdef KS_TEST_MAIN_QT
    // Widgets need the process's one application object, made on this thread before any scenario.
    auto application = Kestrova::UI::makeApplication(argc, argv);
#endif
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
