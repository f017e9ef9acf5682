#include "TempDir.h"

#include "app/ProgramOptions.h"
#include "app/ReportingSerialPort.h"
#include "platform/DebugOutput.h"
#include "platform/PortHolder.h"

#include <gtest/gtest.h>

#include <ostream>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace tessadorn {
namespace {

using Action = ProgramOptions::Action;
using Args = std::vector<std::string>;

struct OptionCase {
    const char* name;
    Args args;
    Action action;
    std::string port = "";
    Args simulatorArgs = {};

    void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

    std::string error = "";
};

class ProgramOptionsTest : public ::testing::TestWithParam<OptionCase> {};

TEST_P(ProgramOptionsTest, Parses) {
    const OptionCase& c = GetParam();
    const ProgramOptions o = ProgramOptions::parse(c.args);
    EXPECT_EQ(o.action, c.action);
    EXPECT_EQ(o.port, c.port);
    EXPECT_EQ(o.simulatorArgs, c.simulatorArgs);
    EXPECT_EQ(o.error, c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramOptionsTest,
    ::testing::Values(
        OptionCase{"Nothing", {}, Action::Run},
        OptionCase{"Port", {"--port", "/dev/ttyUSB0"}, Action::Run, "/dev/ttyUSB0"},
        OptionCase{"SimulatorOptionsEndAtOurs",
                   {"--simulate", "--role", "base", "--port", "/dev/pts/3"},
                   Action::Run,
                   "/dev/pts/3",
                   {"--role", "base"}},
        // ./run puts --simulate last: --help is the program's, not the simulator's.
        OptionCase{"HelpBeforeSimulate", {"--help", "--simulate"}, Action::Help},
        OptionCase{"HelpAfterSimulate", {"--simulate", "--role", "base", "-h"}, Action::Help},
        OptionCase{"VersionWinsOverAWrongOption", {"--bogus", "--version"}, Action::Version},
        OptionCase{"ListPorts", {"--debug", "--list-ports"}, Action::ListPorts},
        OptionCase{"UdevRule", {"--udev-rule"}, Action::UdevRule},
        OptionCase{
            "PortWithItsValueAttached", {"--port=/dev/ttyUSB1"}, Action::Run, "/dev/ttyUSB1"},
        OptionCase{"RemotePort",
                   {"--port", "rfc2217://127.0.0.1:4001"},
                   Action::Run,
                   "rfc2217://127.0.0.1:4001"},
        OptionCase{"RawPortWithItsRate",
                   {"--port", "tcp://10.0.0.5:4000@38400"},
                   Action::Run,
                   "tcp://10.0.0.5:4000@38400"},
        OptionCase{"RawPortWithoutItsRate",
                   {"--port", "tcp://10.0.0.5:4000"},
                   Action::Error,
                   "",
                   {},
                   "The raw TCP port tcp://10.0.0.5:4000 needs the rate its far end is fixed at "
                   "(tcp://HOST:PORT@38400, one of 9600, 19200, 38400, 57600, 115200): a raw port "
                   "carries no rate, so it is never searched. For a port whose rate the program "
                   "can set, use rfc2217://HOST:PORT."},
        OptionCase{"RemotePortWithoutNumber",
                   {"--port", "rfc2217://site"},
                   Action::Error,
                   "",
                   {},
                   "The remote port rfc2217://site has no port number (rfc2217://HOST:PORT, "
                   "tcp://HOST:PORT@RATE)."},
        OptionCase{
            "EmptyAttachedValue", {"--port="}, Action::Error, "", {}, "--port needs a value"},
        OptionCase{"Unknown", {"--bogus"}, Action::Error, "", {}, "unknown option --bogus"},
        OptionCase{"StrayWord", {"ttyUSB0"}, Action::Error, "", {}, "unknown option ttyUSB0"},
        OptionCase{"MissingValue", {"--port"}, Action::Error, "", {}, "--port needs a value"},
        OptionCase{"OptionTakenForAValue",
                   {"--config-dir", "--debug"},
                   Action::Error,
                   "",
                   {},
                   "--config-dir needs a value"},
        OptionCase{"FirstErrorIsTold",
                   {"--screenshot-wait", "0", "--bogus"},
                   Action::Error,
                   "",
                   {},
                   "--screenshot-wait needs a number of seconds from 1 to 3600, not 0"},
        // The shortest and the longest time are taken, one second past the longest is not.
        OptionCase{"WaitOfOneSecond", {"--screenshot-wait", "1"}, Action::Run},
        OptionCase{"WaitOfAnHour", {"--screenshot-wait", "3600"}, Action::Run},
        OptionCase{"WaitPastAnHour",
                   {"--screenshot-wait", "3601"},
                   Action::Error,
                   "",
                   {},
                   "--screenshot-wait needs a number of seconds from 1 to 3600, not 3601"},
        OptionCase{"WaitNotANumber",
                   {"--screenshot-wait", "5s"},
                   Action::Error,
                   "",
                   {},
                   "--screenshot-wait needs a number of seconds from 1 to 3600, not 5s"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProgramOptions, ValuesLandInTheirFields) {
    const auto o =
        ProgramOptions::parse({"--config-dir", "/tmp/c", "--debug", "--screenshot", "s.png",
                               "--screenshot-wait", "7", "--render-dialogs", "d"});
    EXPECT_EQ(o.action, Action::Run);
    EXPECT_EQ(o.configDir, "/tmp/c");
    EXPECT_TRUE(o.debug);
    EXPECT_EQ(o.screenshot, "s.png");
    EXPECT_EQ(o.screenshotWaitSeconds, 7);
    EXPECT_EQ(o.renderDir, "d");
    EXPECT_FALSE(o.simulate);
}

TEST(ProgramOptions, TheHelpNamesEveryOption) {
    const std::string help = ProgramOptions::usage();
    for (const char* option :
         {"--port", "--list-ports", "--simulate", "--config-dir", "--debug", "--screenshot",
          "--screenshot-wait", "--render-dialogs", "--help", "--version"}) {
        EXPECT_TRUE(ProgramOptions::isProgramOption(option)) << option;
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
}

// A run of failed opens is said once; after an open that worked, the next failure is said again.
TEST(ReportingSerialPort, SaysOnceWhyThePortCannotBeOpenedAndForgetsItOnceItOpens) {
    test::TempDir dir;
    const std::string path = dir.file("ttyUSB0");
    int master = -1, slave = -1;
    char name[256] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    ::close(slave);
    std::vector<std::string> reports;
    ReportingSerialPort port(path, [&](const std::string& why) { reports.push_back(why); });
    EXPECT_FALSE(port.open(2));
    EXPECT_FALSE(port.open(2));
    EXPECT_TRUE(port.openFailed());
    EXPECT_TRUE(port.neverOpened());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find(path), std::string::npos) << reports[0];
    EXPECT_NE(reports[0].find("No such file or directory"), std::string::npos) << reports[0];

    port.setDevicePath(name);
    EXPECT_TRUE(port.open(2));
    EXPECT_FALSE(port.openFailed());
    port.close();
    EXPECT_EQ(reports.size(), 1u);

    port.setDevicePath(path);
    EXPECT_FALSE(port.open(2));
    EXPECT_TRUE(port.openFailed());
    EXPECT_FALSE(port.neverOpened()) << "a port lost later: a close is no failure";
    ASSERT_EQ(reports.size(), 2u) << "a new failure after a success is said again";
    EXPECT_EQ(reports[1], reports[0]);
    ::close(master);
}

// The reasons the program gives when the port is taken and when its device goes away; a new
// path (a restarted simulator) is opened at the rate the port had.
TEST(ReportingSerialPort, SaysWhoHoldsThePortAndThatItsDeviceWentAway) {
    int masters[2] = {-1, -1};
    std::string names[2];
    for (int i = 0; i < 2; ++i) {
        int slave = -1;
        char name[256] = {};
        ASSERT_EQ(openpty(&masters[i], &slave, name, nullptr, nullptr), 0);
        ::close(slave);
        names[i] = name;
    }
    std::vector<std::string> reports;
    const auto keep = [&](const std::string& why) { reports.push_back(why); };
    ReportingSerialPort port(names[0], keep);
    ReportingSerialPort intruder(names[0], keep);
    ASSERT_TRUE(port.open(3));
    EXPECT_FALSE(intruder.open(3));
    EXPECT_TRUE(intruder.openFailed());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0],
              "The port " + names[0] + " is in use by " + PortHolder().describe(::getpid()) + ".");

    ::close(masters[0]); // the simulator ended, and another one took its place
    port.setDevicePath(names[1]);
    std::uint8_t b = 0;
    EXPECT_EQ(port.read(&b, 1), 0u);
    EXPECT_EQ(port.read(&b, 1), 0u);
    EXPECT_TRUE(port.deviceGone());
    ASSERT_EQ(reports.size(), 2u) << "said once";
    EXPECT_EQ(reports[1],
              "The serial device " + names[0] + " went away; the port is closed until it is back.");

    ASSERT_TRUE(port.open(3));
    EXPECT_FALSE(port.deviceGone());
    termios tio{};
    ASSERT_EQ(tcgetattr(masters[1], &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B57600));
    ::close(masters[1]);
    EXPECT_EQ(port.read(&b, 1), 0u);
    EXPECT_EQ(reports.size(), 3u) << "a second loss is said again";
}

// A password on its way to a remote port off this computer: one warning, on stderr and in the
// log, the first time; none for a port on the loopback, a local device, or a command without
// a password.
struct PasswordWarningRow {
    const char* name;
    const char* port;
    const char* command;
    int warnings;
};

void PrintTo(const PasswordWarningRow& row, std::ostream* os) {
    *os << row.name;
}

class PasswordWarning : public ::testing::TestWithParam<PasswordWarningRow> {};

TEST_P(PasswordWarning, SaidOnceWhereThePasswordCrossesTheNetwork) {
    const PasswordWarningRow& row = GetParam();
    hideInDebug("s3cret-pw");
    DebugCapture log;
    ReportingSerialPort port(row.port, {});
    const std::string command = row.command;
    ::testing::internal::CaptureStderr();
    // The port is never opened: nothing reaches the network, the check is on what is written.
    for (int i = 0; i < 3; ++i)
        port.write(reinterpret_cast<const std::uint8_t*>(command.data()), command.size());
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(static_cast<int>(err.find("warning: a password goes to the remote port") !=
                               std::string::npos),
              row.warnings)
        << err;
    int logged = 0;
    for (const std::string& line : log.lines())
        if (line.find("a password goes to the remote port " + std::string(row.port)) !=
            std::string::npos)
            ++logged;
    EXPECT_EQ(logged, row.warnings);
    EXPECT_EQ(err.find("s3cret-pw"), std::string::npos) << "the password itself is not shown";
}

INSTANTIATE_TEST_SUITE_P(
    Ports, PasswordWarning,
    ::testing::Values(
        PasswordWarningRow{"OffThisComputer", "rfc2217://192.0.2.7:2000",
                           "#CONNECT 1,c.example:2101/M bob:s3cret-pw\r\n", 1},
        PasswordWarningRow{"RawPortOffThisComputer", "tcp://192.0.2.7:2000@38400",
                           "PASSWORD s3cret-pw\r\n", 1},
        PasswordWarningRow{"Loopback", "rfc2217://127.0.0.1:2000", "PASSWORD s3cret-pw\r\n", 0},
        PasswordWarningRow{"Localhost", "rfc2217://localhost:2000", "PASSWORD s3cret-pw\r\n", 0},
        PasswordWarningRow{"LocalDevice", "/nonexistent/ttyUSB0", "PASSWORD s3cret-pw\r\n", 0},
        PasswordWarningRow{"NoPassword", "rfc2217://192.0.2.7:2000", "#APN\r\n", 0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tessadorn
