#pragma once
// The serial port as the handlers see it.
#include <cstdint>
#include <functional>
#include <string>

namespace vantrel {

struct ComSettings {
    enum class Parity { None, Odd, Even, Mark, Space };
    enum class StopBits { One, OneAndHalf, Two };
    enum class FlowControl { None, Hardware, Software };

    std::string port;
    int32_t baudRate = 9600;
    int dataBits = 8;
    Parity parity = Parity::None;
    StopBits stopBits = StopBits::One;
    FlowControl flowControl = FlowControl::None;

    bool operator==(const ComSettings&) const = default;
};

// The platform's first serial port.
std::string defaultSerialPortName();

// Line errors reported by OnError (a set of bits).
enum ComError : unsigned {
    ceFrame = 1u << 0,
    ceRxParity = 1u << 1,
    ceOverrun = 1u << 2,
    ceBreak = 1u << 3,
    ceIO = 1u << 4,
    ceMode = 1u << 5,
    ceRxOver = 1u << 6,
    ceTxFull = 1u << 7,
};

class SerialPort {
public:
    virtual ~SerialPort() = default;

    virtual bool Connected() const = 0;
    // true opens the port with its settings; a port that cannot be opened raises
    // PlatformError "Unable to open com port (win error code: N)" and stays closed.
    // Setting the value it already has does nothing.
    virtual void SetConnected(bool connected) = 0;

    // Write every byte and return the count written.
    virtual int WriteStr(const std::string& bytes) = 0;
    virtual int Write(const uint8_t* buffer, int count) = 0;
    // Reads up to count bytes from the input queue; returns the count read.
    virtual int Read(uint8_t* buffer, int count) = 0;

    virtual ComSettings Settings() const = 0;
    // Applies at once, also to an open port (a new port name closes and reopens).
    virtual void SetSettings(const ComSettings& settings) = 0;
    // The modal setup dialog: "OK" applies the six settings, "Cancel" changes nothing.
    virtual void ShowSetupDialog() = 0;

    // Bytes are waiting in the input queue (count > 0).
    std::function<void(int count)> OnRxChar;
    // A line error on the open port.
    std::function<void(unsigned errors)> OnError;
};

} // namespace vantrel
