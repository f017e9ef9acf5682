#pragma once

#include "platform/Clock.h"
#include "platform/SerialPort.h"

#include <memory>
#include <string>

namespace tessadorn {

// The port a name gives: rfc2217://HOST:PORT and tcp://HOST:PORT@RATE are remote ports
// (RemoteSerialPort), anything else a local device (TermiosSerialPort).
std::unique_ptr<SerialPort> makeSerialPort(const std::string& name,
                                           Clock& clock = RealClock::instance());

} // namespace tessadorn
