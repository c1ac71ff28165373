#include "Kestrova/Shell/App.hpp"
#include "Kestrova/UI/QtToolkit.hpp"

int main(int argc, char** argv) {
    // The one Qt application, on this thread, before any window; the main run loop serves it.
    auto application = Kestrova::UI::makeApplication(argc, argv);
    Kestrova::UI::install();
    Kestrova::runApplication();
}
