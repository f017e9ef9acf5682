#include "platform/TelnetCodec.h"
#include "platform/RemotePortAddress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessadorn {
namespace {

using Bytes = std::vector<std::uint8_t>;
using C = TelnetCodec;
constexpr std::uint8_t IAC = C::kIac, SB = C::kSb, SE = C::kSe, DO = C::kDo, DONT = C::kDont,
                       WILL = C::kWill, WONT = C::kWont;

struct CodecRow {
    const char* name;
    bool greeted;  // this side sent its greeting first
    Bytes input;   // what the server sends
    Bytes data;    // the data bytes the port reads
    Bytes replies; // what this side answers
    std::vector<C::ComPortReply> comPort;
    int agreed;    // comPortAgreed(): 1 / 0, -1 not checked
    int refused;   // comPortRefused()
    int suspended; // sendingSuspended()
    int lineState; // lineState(), -2 not checked
};

Bytes asBytes(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

const CodecRow kCodecRows[] = {
    {"PlainData", false, asBytes("TESSADORN\r\n"), asBytes("TESSADORN\r\n"), {}, {}, -1, 0, 0, -1},
    {"DoubledIacIsOneByte", true, {'A', IAC, IAC, 'B'}, {'A', 255, 'B'}, {}, {}, -1, 0, 0, -2},
    {"CrNulIsCrWithoutBinary", false, {'\r', 0, 'X'}, {'\r', 'X'}, {}, {}, -1, 0, 0, -2},
    {"CrNulKeptOnceTheServerSendsBinary",
     true,
     {IAC, WILL, C::kOptBinary, '\r', 0},
     {'\r', 0},
     {},
     {},
     -1,
     0,
     0,
     -2},
    {"CrThenIacStillReadsTheCommand", false, {'\r', IAC, IAC}, {'\r', 255}, {}, {}, -1, 0, 0, -2},
    {"DoComPortAgreesWithoutAReply", true, {IAC, DO, C::kOptComPort}, {}, {}, {}, 1, 0, 0, -2},
    {"NoAnswerYetIsNoAgreement", true, {'x'}, {'x'}, {}, {}, 0, 0, 0, -2},
    {"DontComPortIsARefusal", true, {IAC, DONT, C::kOptComPort}, {}, {}, {}, 0, 1, 0, -2},
    {"EchoRefused", true, {IAC, WILL, 1}, {}, {IAC, DONT, 1}, {}, -1, 0, 0, -2},
    {"TerminalTypeRefused", true, {IAC, DO, 24}, {}, {IAC, WONT, 24}, {}, -1, 0, 0, -2},
    {"UnaskedSuppressGoAheadAccepted", false, {IAC, WILL, 3}, {}, {IAC, DO, 3}, {}, -1, 0, 0, -2},
    {"AskedSuppressGoAheadNeedsNoAnswer",
     true,
     {IAC, WILL, 3, IAC, DO, 3},
     {},
     {},
     {},
     -1,
     0,
     0,
     -2},
    {"BinaryTakenBackIsConfirmed",
     true,
     {IAC, WILL, 0, IAC, WONT, 0},
     {},
     {IAC, DONT, 0},
     {},
     -1,
     0,
     0,
     -2},
    {"RateAnswer",
     true,
     {IAC, SB, C::kOptComPort, 101, 0, 0, 0xE1, 0, IAC, SE},
     {},
     {},
     {{1, {0, 0, 0xE1, 0}}},
     -1,
     0,
     0,
     -2},
    {"DoubledIacInsideAValue",
     true,
     {IAC, SB, C::kOptComPort, 101, 0, 0, IAC, IAC, 0, IAC, SE},
     {},
     {},
     {{1, {0, 0, 255, 0}}},
     -1,
     0,
     0,
     -2},
    {"LineStateNotification",
     true,
     {IAC, SB, C::kOptComPort, 106, 0x10, IAC, SE},
     {},
     {},
     {{6, {0x10}}},
     -1,
     0,
     0,
     0x10},
    {"SuspendHoldsTheSender",
     true,
     {IAC, SB, C::kOptComPort, 108, IAC, SE},
     {},
     {},
     {{8, {}}},
     -1,
     0,
     1,
     -2},
    {"ResumeReleasesIt",
     true,
     {IAC, SB, C::kOptComPort, 108, IAC, SE, IAC, SB, C::kOptComPort, 109, IAC, SE},
     {},
     {},
     {{8, {}}, {9, {}}},
     -1,
     0,
     0,
     -2},
    {"ClientCommandCodesAreNotAnswers",
     true,
     {IAC, SB, C::kOptComPort, 1, 0, 0, 0x25, 0x80, IAC, SE},
     {},
     {},
     {},
     -1,
     0,
     0,
     -2},
    {"OtherOptionsSubnegotiationIgnored",
     true,
     {IAC, SB, 24, 1, IAC, SE, 'k'},
     {'k'},
     {},
     {},
     -1,
     0,
     0,
     -2},
    {"NopAndGoAheadBetweenData",
     true,
     {'a', IAC, 241, 'b', IAC, 249, 'c'},
     asBytes("abc"),
     {},
     {},
     -1,
     0,
     0,
     -2},
    {"DataAroundEveryKind",
     true,
     joined({asBytes("OK"),
             {IAC, DO, C::kOptComPort},
             asBytes("<"),
             {IAC, SB, C::kOptComPort, 104, 1, IAC, SE},
             asBytes(">"),
             {IAC, IAC}}),
     joined({asBytes("OK<>"), {255}}),
     {},
     {{4, {1}}},
     1,
     0,
     0,
     -2},
};

void PrintTo(const CodecRow& row, std::ostream* os) {
    *os << row.name;
}

struct CodecRun {
    Bytes data, replies;
    std::vector<C::ComPortReply> comPort;
    C codec;
};

// Feeds `input` in the pieces `cuts` gives (positions where a new read starts).
void feedIn(CodecRun& r, const Bytes& input, const std::vector<std::size_t>& cuts) {
    std::size_t from = 0;
    for (std::size_t i = 0; i <= cuts.size(); ++i) {
        const std::size_t to = i < cuts.size() ? cuts[i] : input.size();
        r.codec.feed(input.data() + from, to - from, r.data);
        const Bytes replies = r.codec.takeReplies();
        r.replies.insert(r.replies.end(), replies.begin(), replies.end());
        for (auto& reply : r.codec.takeComPortReplies())
            r.comPort.push_back(reply);
        from = to;
    }
}

class TelnetCodecRows : public ::testing::TestWithParam<CodecRow> {};

// Every row read whole, one byte a read, and cut in two at every byte: the same result.
TEST_P(TelnetCodecRows, SameResultHoweverTheBytesArrive) {
    const CodecRow& row = GetParam();
    std::vector<std::vector<std::size_t>> ways{{}};
    std::vector<std::size_t> bytewise;
    for (std::size_t i = 1; i < row.input.size(); ++i) {
        ways.push_back({i});
        bytewise.push_back(i);
    }
    ways.push_back(bytewise);
    for (const auto& cuts : ways) {
        CodecRun r;
        if (row.greeted) r.codec.greeting();
        feedIn(r, row.input, cuts);
        const std::string how = "cut into " + std::to_string(cuts.size() + 1) + " reads";
        EXPECT_EQ(r.data, row.data) << how;
        EXPECT_EQ(r.replies, row.replies) << how;
        EXPECT_EQ(r.comPort, row.comPort) << how;
        if (row.agreed >= 0) {
            EXPECT_EQ(r.codec.comPortAgreed(), row.agreed == 1) << how;
        }
        EXPECT_EQ(r.codec.comPortRefused(), row.refused == 1) << how;
        EXPECT_EQ(r.codec.sendingSuspended(), row.suspended == 1) << how;
        if (row.lineState != -2) {
            EXPECT_EQ(r.codec.lineState(), row.lineState) << how;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Server, TelnetCodecRows, ::testing::ValuesIn(kCodecRows),
                         [](const auto& info) { return std::string(info.param.name); });

struct OutRow {
    const char* name;
    Bytes made;
    Bytes expected;
};

const OutRow kOutRows[] = {
    {"DataIacDoubled",
     C::escape(Bytes{'a', 255, 255, 'b'}.data(), 4),
     {'a', IAC, IAC, IAC, IAC, 'b'}},
    {"DataWithoutIacAsIs", C::escape(asBytes("#APN\r\n").data(), 6), asBytes("#APN\r\n")},
    {"Rate9600",
     C::comPortCommand(C::kSetBaudRate, C::rateValue(9600)),
     {IAC, SB, 44, 1, 0x00, 0x00, 0x25, 0x80, IAC, SE}},
    {"Rate115200",
     C::comPortCommand(C::kSetBaudRate, C::rateValue(115200)),
     {IAC, SB, 44, 1, 0x00, 0x01, 0xC2, 0x00, IAC, SE}},
    {"RateWithA255Byte",
     C::comPortCommand(C::kSetBaudRate, C::rateValue(0xFF00)),
     {IAC, SB, 44, 1, 0, 0, IAC, IAC, 0, IAC, SE}},
    {"DataSize8", C::comPortCommand(C::kSetDataSize, {8}), {IAC, SB, 44, 2, 8, IAC, SE}},
    {"NoFlowControl", C::comPortCommand(C::kSetControl, {1}), {IAC, SB, 44, 5, 1, IAC, SE}},
    // COM-PORT-OPTION offered, binary and no go-ahead both ways; nothing about echo or lines.
    {"Greeting",
     C().greeting(),
     {IAC, WILL, 44, IAC, WILL, 0, IAC, DO, 0, IAC, WILL, 3, IAC, DO, 3}},
};

void PrintTo(const OutRow& row, std::ostream* os) {
    *os << row.name;
}

class TelnetOutRows : public ::testing::TestWithParam<OutRow> {};

TEST_P(TelnetOutRows, BytesOnTheConnection) {
    EXPECT_EQ(GetParam().made, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Client, TelnetOutRows, ::testing::ValuesIn(kOutRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TelnetCodec, RateValueReadsBack) {
    for (const std::uint32_t rate : {9600u, 19200u, 38400u, 57600u, 115200u})
        EXPECT_EQ(C::rateFromValue(C::rateValue(rate)), rate);
    EXPECT_EQ(C::rateFromValue({1, 2, 3}), 0u) << "a short value is no rate";
}

struct AddressRow {
    const char* name;
    const char* given;
    const char* text; // the address as kept, or "" when refused
    const char* why;  // part of the refusal
    bool loopback;
    int fixedIndex;
};

const AddressRow kAddressRows[] = {
    {"Rfc2217", "rfc2217://127.0.0.1:4001", "rfc2217://127.0.0.1:4001", "", true, -1},
    {"HostInLowerCase", "RFC2217://Site-Box.example:2000", "rfc2217://site-box.example:2000", "",
     false, -1},
    {"Localhost", "rfc2217://localhost:2000", "rfc2217://localhost:2000", "", true, -1},
    {"Ipv6Loopback", "rfc2217://[::1]:2000", "rfc2217://[::1]:2000", "", true, -1},
    {"RawWithRate", "tcp://10.0.0.5:4000@38400", "tcp://10.0.0.5:4000@38400", "", false, 2},
    {"RawWithoutRate", "tcp://10.0.0.5:4000", "", "needs the rate its far end is fixed at", false,
     -1},
    {"RawWithOddRate", "tcp://10.0.0.5:4000@4800", "", "one of 9600", false, -1},
    {"NoPort", "rfc2217://host", "", "has no port number", false, -1},
    {"PortTooBig", "rfc2217://host:70000", "", "from 1 to 65535", false, -1},
    {"PortZero", "rfc2217://host:0", "", "from 1 to 65535", false, -1},
    {"PortNotANumber", "rfc2217://host:ab", "", "from 1 to 65535", false, -1},
    {"NoHost", "rfc2217://:2000", "", "has no host", false, -1},
    {"BlankInHost", "rfc2217://a b:2000", "", "cannot hold", false, -1},
    {"NewLineInHost", "rfc2217://a\nb:2000", "", "cannot hold", false, -1},
    {"BareIpv6", "rfc2217://::1:2000", "", "outside brackets", false, -1},
};

void PrintTo(const AddressRow& row, std::ostream* os) {
    *os << row.name;
}

class RemoteAddressRows : public ::testing::TestWithParam<AddressRow> {};

TEST_P(RemoteAddressRows, ParsedOrRefusedWithAReason) {
    const AddressRow& row = GetParam();
    EXPECT_TRUE(isRemotePortName(row.given));
    std::string why;
    const auto address = parseRemotePortAddress(row.given, why);
    if (std::string(row.text).empty()) {
        EXPECT_FALSE(address);
        EXPECT_NE(why.find(row.why), std::string::npos) << why;
        EXPECT_NE(why.find(row.given), std::string::npos) << "the address is named: " << why;
        return;
    }
    ASSERT_TRUE(address) << why;
    EXPECT_EQ(address->text(), row.text);
    EXPECT_EQ(address->onLoopback(), row.loopback);
    EXPECT_EQ(address->fixedBaudIndex, row.fixedIndex);
}

INSTANTIATE_TEST_SUITE_P(Names, RemoteAddressRows, ::testing::ValuesIn(kAddressRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RemotePortAddress, DevicePathsAreNoRemoteNames) {
    for (const char* path : {"/dev/ttyUSB0", "COM1:", "/tmp/tcp://x", "rfc2217"})
        EXPECT_FALSE(isRemotePortName(path)) << path;
}

} // namespace
} // namespace tessadorn
