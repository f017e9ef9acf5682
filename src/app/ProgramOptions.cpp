#include "app/ProgramOptions.h"

#include "platform/RemotePortAddress.h"

#include <QCommandLineParser>

#include <algorithm>
#include <utility>

namespace tessadorn {

namespace {

const char* const kWithValue[] = {"--port", "--config-dir", "--screenshot", "--screenshot-wait",
                                  "--render-dialogs"};
const char* const kFlags[] = {"--simulate", "--debug", "--list-ports", "--udev-rule",
                              "--help",     "-h",      "--version"};

// "--port=PATH" is "--port" with its value attached.
std::string optionName(const std::string& arg) {
    if (arg.rfind("--", 0) == 0)
        if (const auto eq = arg.find('='); eq != std::string::npos) return arg.substr(0, eq);
    return arg;
}

bool takesValue(const std::string& arg) {
    const std::string name = optionName(arg);
    return std::find(std::begin(kWithValue), std::end(kWithValue), name) != std::end(kWithValue);
}

// The first of the errors, by where they stand on the command line: every error is found, and
// the one the user wrote first is told.
struct FirstError {
    std::size_t at = static_cast<std::size_t>(-1);
    std::string text;
    void add(std::size_t where, std::string what) {
        if (where < at) {
            at = where;
            text = std::move(what);
        }
    }
};

} // namespace

bool ProgramOptions::isProgramOption(const std::string& arg) {
    return takesValue(arg) ||
           std::find(std::begin(kFlags), std::end(kFlags), arg) != std::end(kFlags);
}

std::string ProgramOptions::usage() {
    return "Usage: tessadorn [OPTION...]\n"
           "Configures and controls the Tessadorn cellular NTRIP modem over a serial line.\n"
           "\n"
           "  --port PATH              the modem's serial device; by default the USB serial\n"
           "                           adapter under /dev/serial/by-id when there is exactly\n"
           "                           one, else /dev/ttyS0; rfc2217://HOST:PORT for a modem\n"
           "                           behind ser2net, tcp://HOST:PORT@RATE for a raw TCP port\n"
           "                           fixed at RATE\n"
           "  --list-ports             print the serial devices found, stable names first, with\n"
           "                           the adapter's maker, model and serial number and the\n"
           "                           process that holds a port in use; with a remote --port,\n"
           "                           whether it answers\n"
           "  --udev-rule              print a udev rule for the USB serial adapter plugged in\n"
           "                           that keeps ModemManager away from it and links it as\n"
           "                           /dev/tessadorn-SERIAL (installs nothing)\n"
           "  --simulate [SIMOPTION...]  run on the simulated modem (tessadorn-sim on a\n"
           "                           pseudo-terminal); the options up to the next option of\n"
           "                           tessadorn go to the simulator (see tessadorn-sim --help)\n"
           "  --config-dir DIR         keep the caster list (ntripcfg.txt) and the device\n"
           "                           profile (tessadorn.cfg) in DIR; by default beside the\n"
           "                           executable when one of them is there, else in\n"
           "                           ~/.config/tessadorn\n"
           "  --debug                  write the debug output (every command) to stderr too;\n"
           "                           it always goes to ~/.local/state/tessadorn/tessadorn.log\n"
           "  --screenshot FILE        without a display: write the screen as PNG once the\n"
           "                           main dialog is up and again once the modem is ready or\n"
           "                           the time is up, then end\n"
           "  --screenshot-wait SECONDS  the time for --screenshot (default 20)\n"
           "  --render-dialogs DIR     without a display: write every dialog as DIR/NNN.png\n"
           "  -h, --help               show this help and exit\n"
           "  --version                show the version and exit\n"
           "\n"
           "Exit status: 0 when the program ended normally, 1 when the serial port could not\n"
           "be opened or the simulated modem did not start, 2 for a wrong command line.\n";
}

ProgramOptions ProgramOptions::parse(const std::vector<std::string>& args) {
    // --help and --version win over everything else, wherever they stand.
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h" || a == "--version") {
            ProgramOptions only;
            only.action = a == "--version" ? Action::Version : Action::Help;
            return only;
        }
    }
    ProgramOptions o;
    // The simulator's options (after --simulate, up to the next option of tessadorn) are taken
    // out first; the rest is tessadorn's own.
    std::vector<std::string> own;
    for (std::size_t i = 0; i < args.size(); ++i) {
        own.push_back(args[i]);
        if (args[i] != "--simulate") continue;
        while (i + 1 < args.size() && !isProgramOption(args[i + 1]))
            o.simulatorArgs.push_back(args[++i]);
    }

    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    const QCommandLineOption port("port", "", "PATH"), configDir("config-dir", "", "DIR"),
        screenshot("screenshot", "", "FILE"), screenshotWait("screenshot-wait", "", "SECONDS"),
        renderDialogs("render-dialogs", "", "DIR"), simulate("simulate"), debug("debug"),
        listPorts("list-ports"), udevRule("udev-rule");
    parser.addOptions({port, configDir, screenshot, screenshotWait, renderDialogs, simulate, debug,
                       listPorts, udevRule});
    QStringList line{QStringLiteral("tessadorn")};
    for (const std::string& a : own)
        line << QString::fromStdString(a);
    const bool parsed = parser.parse(line);

    FirstError error;
    if (!parsed || !parser.positionalArguments().isEmpty()) {
        // Unknown options and stray words, where they stand (a value is no stray word).
        for (std::size_t i = 0; i < own.size(); ++i) {
            if (!isProgramOption(own[i]))
                error.add(i, "unknown option " + own[i]);
            else if (takesValue(own[i]) && own[i].find('=') == std::string::npos)
                ++i;
        }
    }
    // A value that is missing, empty or another option of tessadorn.
    for (std::size_t i = 0; i < own.size(); ++i) {
        if (!takesValue(own[i])) continue;
        const std::string name = optionName(own[i]);
        if (name != own[i]) {
            if (own[i].size() == name.size() + 1) error.add(i, name + " needs a value");
            continue;
        }
        if (i + 1 >= own.size() || own[i + 1].empty() || isProgramOption(own[i + 1]))
            error.add(i, name + " needs a value");
        else
            ++i;
    }
    if (parser.isSet(screenshotWait) && !parser.value(screenshotWait).isEmpty()) {
        bool number = false;
        const QString v = parser.value(screenshotWait);
        const int seconds = v.toInt(&number);
        if (!number || seconds < 1 || seconds > 3600) {
            const auto at = std::find_if(own.begin(), own.end(), [](const std::string& a) {
                return optionName(a) == "--screenshot-wait";
            });
            error.add(static_cast<std::size_t>(at - own.begin()),
                      "--screenshot-wait needs a number of seconds from 1 to 3600, not " +
                          v.toStdString());
        } else {
            o.screenshotWaitSeconds = seconds;
        }
    }
    if (!error.text.empty()) {
        ProgramOptions failed;
        failed.action = Action::Error;
        failed.error = error.text;
        return failed;
    }
    if (parser.isSet(listPorts)) o.action = Action::ListPorts;
    if (parser.isSet(udevRule)) o.action = Action::UdevRule;
    o.simulate = parser.isSet(simulate);
    o.debug = parser.isSet(debug);
    o.port = parser.value(port).toStdString();
    // A remote address that cannot be reached as written is refused here, with what is wrong.
    if (std::string why; isRemotePortName(o.port) && !parseRemotePortAddress(o.port, why)) {
        ProgramOptions failed;
        failed.action = Action::Error;
        failed.error = why;
        return failed;
    }
    o.configDir = parser.value(configDir).toStdString();
    o.screenshot = parser.value(screenshot).toStdString();
    o.renderDir = parser.value(renderDialogs).toStdString();
    return o;
}

} // namespace tessadorn
