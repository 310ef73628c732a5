/*
 * Answers the command-line options that only print something, writing to standard output and
 * handing back an exit code, or nothing when the start should go on.
 */
#include "console/infooptions.h"

#include "qeltversion.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr char kHelp[] =
    "Usage: qelt-api-tester [--help | --version]\n"
    "\n"
    "Test console for the QELT-PC softphone's automation interface: every operation\n"
    "of the softphone's control component behind a button, every event it reports\n"
    "in a trace. Run Program starts the softphone simulator qelt-pc-sim.\n"
    "\n"
    "Options:\n"
    "  -h, --help     print this help and exit\n"
    "  --version      print the version and exit\n"
    "\n"
    "Any other argument is ignored. The console needs a display (X11 or Wayland);\n"
    "without one, run it under a virtual X server with a session bus of its own:\n"
    "  dbus-run-session -- xvfb-run -a qelt-api-tester\n"
    "\n"
    "Files:\n"
    "  ~/.config/QELT API Tester/QELT API Tester.ini       the console's settings\n"
    "  ~/.local/share/QELT API Tester/password.key         the password key\n"
    "  ~/.config/QELT API Tester/softphone-component.ini   the program Run Program starts\n"
    "  ~/.config/QELT API Tester/mobility-component.ini    the extension mobility client\n"
    "\n"
    "See qelt-api-tester(1).\n";

} // namespace

// Starts at 1 to skip the program name and returns at the first match, so "--version --help"
// prints only the version.
std::optional<int> answerInfoOption(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kHelp, stdout);
            // Output is buffered, so a failed write, to a full disk for example, may show only at
            // the flush; it turns the exit code into 1.
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("qelt-api-tester %s\n", QELT_VERSION);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
    }
    // Reached with no arguments or only unknown ones.
    return std::nullopt;
}
