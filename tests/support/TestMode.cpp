// Built into every unit test program (cmake/PictileTesting.cmake): QStandardPaths answers with the test
// folders under the home (~/.qttest), so that what Qt keeps for itself, such as the file dialog's recent
// places in QtProject.conf, never lands among the player's settings, whatever home the test runs with.
#include <QCoreApplication>
#include <QStandardPaths>

namespace {

void enableTestMode() { QStandardPaths::setTestModeEnabled(true); }

} // namespace

Q_COREAPP_STARTUP_FUNCTION(enableTestMode)
