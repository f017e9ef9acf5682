#include "platform/RemotePortAddress.h"

#include "platform/SerialPort.h"

#include <algorithm>
#include <cctype>

namespace tessadorn {

namespace {

constexpr std::string_view kRfc2217Prefix = "rfc2217://";
constexpr std::string_view kRawTcpPrefix = "tcp://";

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

bool allDigitsRemote(std::string_view text) {
    return !text.empty() && text.size() <= 6 && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
}

bool hostCharOk(char c) {
    const auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) != 0 || c == '.' || c == '-' || c == '_' || c == ':' || c == '%';
}

} // namespace

std::string RemotePortAddress::hostPort() const {
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::string RemotePortAddress::text() const {
    if (kind == Kind::RawTcp)
        return std::string(kRawTcpPrefix) + hostPort() + "@" +
               std::to_string(baudRateForIndex(fixedBaudIndex));
    return std::string(kRfc2217Prefix) + hostPort();
}

bool RemotePortAddress::onLoopback() const {
    return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

bool isRemotePortName(std::string_view name) {
    return startsWithNoCase(name, kRfc2217Prefix) || startsWithNoCase(name, kRawTcpPrefix);
}

std::optional<RemotePortAddress> parseRemotePortAddress(std::string_view name, std::string& why) {
    RemotePortAddress a;
    std::string_view rest;
    if (startsWithNoCase(name, kRfc2217Prefix)) {
        rest = name.substr(kRfc2217Prefix.size());
    } else if (startsWithNoCase(name, kRawTcpPrefix)) {
        a.kind = RemotePortAddress::Kind::RawTcp;
        rest = name.substr(kRawTcpPrefix.size());
        const auto at = rest.rfind('@');
        const std::string_view rate = at == std::string_view::npos ? "" : rest.substr(at + 1);
        const int index =
            allDigitsRemote(rate) ? baudIndexForRate(std::stoi(std::string(rate))) : -1;
        if (index < 0) {
            why = "The raw TCP port " + std::string(name) +
                  " needs the rate its far end is fixed at (tcp://HOST:PORT@38400, one of 9600, "
                  "19200, 38400, 57600, 115200): a raw port carries no rate, so it is never "
                  "searched. For a port whose rate the program can set, use rfc2217://HOST:PORT.";
            return std::nullopt;
        }
        a.fixedBaudIndex = index;
        rest = rest.substr(0, at);
    } else {
        why = "The port " + std::string(name) + " is no remote address (rfc2217://HOST:PORT).";
        return std::nullopt;
    }
    const auto bad = [&](const std::string& what) {
        why = "The remote port " + std::string(name) + " " + what +
              " (rfc2217://HOST:PORT, tcp://HOST:PORT@RATE).";
        return std::nullopt;
    };
    std::string_view host, port;
    if (!rest.empty() && rest.front() == '[') {
        const auto close = rest.find(']');
        if (close == std::string_view::npos || close + 1 >= rest.size() || rest[close + 1] != ':')
            return bad("has no port after its bracketed address");
        host = rest.substr(1, close - 1);
        port = rest.substr(close + 2);
    } else {
        const auto colon = rest.rfind(':');
        if (colon == std::string_view::npos) return bad("has no port number");
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
        if (host.find(':') != std::string_view::npos)
            return bad("has an IPv6 address outside brackets");
    }
    if (host.empty()) return bad("has no host");
    if (!std::all_of(host.begin(), host.end(), hostCharOk))
        return bad("has a character a host name cannot hold");
    if (!allDigitsRemote(port) || std::stoi(std::string(port)) < 1 ||
        std::stoi(std::string(port)) > 65535)
        return bad("has no port number from 1 to 65535");
    a.host = std::string(host);
    std::transform(a.host.begin(), a.host.end(), a.host.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    a.port = std::stoi(std::string(port));
    return a;
}

} // namespace tessadorn
