/*
 * Hands control to runApplication; main returns when that call does.
 */
#include "Kestrova/App.hpp"

int main() {
    Kestrova::runApplication();
}
