#pragma once

#include "platform/Clock.h"
#include "platform/RemotePortAddress.h"
#include "platform/SerialPort.h"
#include "platform/TelnetCodec.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace tessadorn {

// The modem's port on another computer, through ser2net: a TCP connection that speaks Telnet
// with COM-PORT-OPTION (rfc2217://HOST:PORT), or carries the bytes as they are to a far end
// fixed at one rate (tcp://HOST:PORT@RATE).
//
// Opening connects, agrees on binary Telnet with COM-PORT-OPTION and sets the line (the rate,
// 8 data bits, no parity, 1 stop bit, no flow control), waiting for the server's answer to each
// setting except the flow control, which ser2net on a device without modem lines leaves
// unanswered. The modem lines (RTS, DTR) are never touched. The time from the settings to
// their answers is the link's round trip, by which the channel stretches its waits. A rate
// change is made in band on the same connection.
//
// Reads wait 500 ms, as a local port's; keepalive probes find a dead link within seconds. A
// connection that breaks (closed by ser2net, reset, or silent past the keepalive) is the
// device gone: the port closes and waitForDevice() looks for ser2net to answer again.
//
// One program of this computer at a time holds an address (a lock in the runtime folder): a
// second is refused with the holder named, as on a local device; ser2net's kickolduser then only
// ever takes the port from a connection that broke.
//
// Open, close and the data calls are meant for one thread at a time; isOpen(), deviceGone()
// and roundTripMs() may be used from anywhere.
class RemoteSerialPort final : public SerialPort {
  public:
    static constexpr int kConnectTimeoutMs = 5000;
    // How long the server has to answer the Telnet options and each setting, beyond the round
    // trip already measured.
    static constexpr int kAnswerTimeoutMs = 3000;
    // Keepalive: first probe after 2 s of silence, then every second; 3 unanswered end it. A
    // write nobody acknowledges ends the connection after kUnackedMs.
    static constexpr int kKeepIdleS = 2;
    static constexpr int kKeepIntervalS = 1;
    static constexpr int kKeepCount = 3;
    static constexpr int kUnackedMs = 5000;
    static constexpr int kStepMs = 100;
    // The least time waitForDevice() gives a connection, beyond twice the round trip.
    static constexpr int kProbeMs = 1000;

    explicit RemoteSerialPort(RemotePortAddress address, Clock& clock = RealClock::instance());
    // A port named by an address that does not parse: every open fails with `why`.
    RemoteSerialPort(std::string name, std::string why, Clock& clock = RealClock::instance());
    ~RemoteSerialPort() override;

    RemoteSerialPort(const RemoteSerialPort&) = delete;
    RemoteSerialPort& operator=(const RemoteSerialPort&) = delete;

    bool open(int baudIndex) override;
    void close() override;
    bool isOpen() const override { return m_Fd.load() >= 0; }
    std::size_t read(std::uint8_t* buffer, std::size_t capacity) override;
    std::size_t readAvailable(std::uint8_t* buffer, std::size_t capacity) override;
    void write(const std::uint8_t* data, std::size_t length) override;
    void purgeReceive() override;
    void setAbortFlag(const std::atomic<bool>* abort) override { m_Abort.store(abort); }
    void setInterruptFlag(const std::atomic<bool>* interrupt) override {
        m_Interrupt.store(interrupt);
    }
    bool deviceGone() const override { return m_Gone.load(); }
    bool devicePresent() const override { return !m_Unreachable.load(); }
    bool waitForDevice(int timeoutMs) override;
    int fixedBaudIndex() const override { return m_Address.fixedBaudIndex; }
    int changeRate(int baudIndex) override;
    int roundTripMs() const override { return m_RoundTripMs.load(); }
    std::string openFailure() const override;
    std::string goneMessage() const override;
    std::string remoteAddress() const override { return m_Name; }

    // The address as given, in the program's form (rfc2217://host:port).
    const std::string& name() const { return m_Name; }
    const RemotePortAddress& address() const { return m_Address; }
    // The rate the server last confirmed, 0 before.
    std::uint32_t confirmedRate() const { return m_ConfirmedRate.load(); }

  private:
    // A connected socket, or -1 with `why` set; `refusedOrSilent` for a server that is not there.
    int connectSocket(int timeoutMs, std::string& why, bool& refusedOrSilent);
    bool negotiate(int fd, int baudIndex, std::string& why);
    // Sends the settings and waits for the answers that must come; the round trip is measured.
    bool setLine(int fd, int baudIndex, bool wholeLine, std::string& why);
    // Reads once from the socket, waiting up to `waitMs`: data into m_Pending, options
    // answered. While the line is being set, the server's answers go to m_Answers and the data
    // before each answer is dropped (it came at the old rate, or before the open). False when the
    // connection broke.
    bool pump(int fd, int waitMs);
    bool sendAll(int fd, const std::vector<std::uint8_t>& bytes);
    std::size_t readUpTo(std::uint8_t* buffer, std::size_t capacity, bool firstOnly);
    std::size_t takePending(std::uint8_t* buffer, std::size_t capacity);
    void fail(std::string why);
    void connectionBroke();
    void closeSocket();
    // This computer's claim on the address: a record lock on a file named after it in the
    // runtime folder, so that a second program here is refused instead of taking ser2net's port
    // from the first. False with `why` naming the holder.
    bool claimAddress(std::string& why);
    void releaseAddress();
    bool aborted() const;
    bool interrupted() const;

    RemotePortAddress m_Address;
    std::string m_Name;
    std::string m_BadAddress; // why the address does not parse; empty when it does
    Clock& m_Clock;
    std::atomic<int> m_Fd{-1};
    int m_ClaimFd = -1;
    std::atomic<bool> m_Gone{false};
    std::atomic<bool> m_Unreachable{false};
    std::atomic<int> m_RoundTripMs{0};
    std::atomic<std::uint32_t> m_ConfirmedRate{0};
    std::atomic<const std::atomic<bool>*> m_Abort{nullptr};
    std::atomic<const std::atomic<bool>*> m_Interrupt{nullptr};
    mutable std::mutex m_FailureMutex;
    std::string m_Failure;
    TelnetCodec m_Codec;
    std::vector<std::uint8_t> m_Pending;
    bool m_SettingLine = false;
    std::vector<TelnetCodec::ComPortReply> m_Answers;
    std::size_t m_PendingAt = 0;
    // The smallest round trip seen on this port (the first includes the device's open).
    int m_BestRoundTripMs = -1;
};

} // namespace tessadorn
