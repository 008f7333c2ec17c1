// Built into every unit test program (cmake/PictileTesting.cmake): QStandardPaths answers with the test
// folders under the home (~/.qttest), so that what Qt keeps for itself, such as the file dialog's recent
// places in QtProject.conf, never lands among the player's settings, whatever home the test runs with.
// Set while the program starts, before main: the tests without a QCoreApplication get it too.
#include <QStandardPaths>

namespace {

[[maybe_unused]] const bool testMode = [] {
    QStandardPaths::setTestModeEnabled(true);
    return true;
}();

} // namespace
