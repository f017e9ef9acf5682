#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessadorn {

// A modem's port on another computer, named where a device path would go:
//   rfc2217://HOST:PORT        ser2net's Telnet with COM-PORT-OPTION: the rate travels in band
//   tcp://HOST:PORT@RATE       a raw TCP port whose far end is fixed at RATE; never searched
// HOST is a name, an IPv4 address or an IPv6 address in brackets.
struct RemotePortAddress {
    enum class Kind { Rfc2217, RawTcp };
    Kind kind = Kind::Rfc2217;
    std::string host; // without brackets
    int port = 0;
    // The raw port's fixed rate as a baud index; -1 for an RFC 2217 port.
    int fixedBaudIndex = -1;

    // The address as the program shows and keeps it (the host in lower case).
    std::string text() const;
    // HOST:PORT, as a connection error names it.
    std::string hostPort() const;
    // The host names this computer (localhost, 127.0.0.0/8, ::1): what crosses it stays here.
    bool onLoopback() const;
};

// True when `name` names a remote port (by its prefix), well formed or not.
bool isRemotePortName(std::string_view name);

// The address in `name`, or nothing with `why` saying what is wrong with it.
std::optional<RemotePortAddress> parseRemotePortAddress(std::string_view name, std::string& why);

} // namespace tessadorn
