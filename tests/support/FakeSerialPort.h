#pragma once
// A serial port in memory: what is written is recorded, what a test "receives" waits in
// an input queue and is announced by OnRxChar. It keeps the contract of the real port
// (tests/platform/SerialPortContractTest.cpp): a closed port writes, reads and receives
// nothing; a line error reaches OnError once per open; a new port name reopens an open port.
#include "platform/PlatformError.h"
#include "platform/SerialPort.h"

#include <algorithm>
#include <string>

namespace vantrel {

class FakeSerialPort : public SerialPort {
public:
    FakeSerialPort() { settings_.port = defaultSerialPortName(); }

    bool Connected() const override { return connected_; }
    void SetConnected(bool connected) override
    {
        if (connected == connected_)
            return;
        if (connected)
            open();
        else
            close();
    }
    int WriteStr(const std::string& bytes) override
    {
        return Write(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
    }
    int Write(const uint8_t* buffer, int count) override
    {
        ++writes;
        if (!connected_ || count <= 0)
            return 0;
        written.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(count));
        return count;
    }
    int Read(uint8_t* buffer, int count) override
    {
        if (!connected_ || count <= 0)
            return 0;
        const int n = std::min<int>(count, static_cast<int>(input.size()));
        std::copy_n(input.begin(), n, buffer);
        input.erase(0, static_cast<size_t>(n));
        return n;
    }
    ComSettings Settings() const override { return settings_; }
    void SetSettings(const ComSettings& settings) override
    {
        const bool newPort = settings.port != settings_.port;
        settings_ = settings;
        if (connected_ && newPort) {
            close();
            open();
        }
    }
    // Counted only: what the real dialog applies is tested on the real port.
    void ShowSetupDialog() override { ++setupDialogs; }

    // Bytes arrive from the line: queued, then announced once. A closed port hears nothing.
    void Receive(const std::string& bytes)
    {
        if (!connected_)
            return;
        input += bytes;
        if (OnRxChar && !input.empty())
            OnRxChar(static_cast<int>(input.size()));
    }
    // The line fails (a device that vanished fails over and over): only the first failure
    // after an open is reported.
    void RaiseLineError(unsigned errors = ceIO)
    {
        if (!connected_ || errorReported_)
            return;
        errorReported_ = true;
        if (OnError)
            OnError(errors);
    }

    std::string written;  // every byte written, in order
    std::string input;    // bytes waiting to be read
    int failOpenWith = 0; // non-zero: opening fails with this error number
    int opens = 0, closes = 0, writes = 0, setupDialogs = 0;

private:
    void open()
    {
        if (failOpenWith != 0)
            throw PlatformError("Unable to open com port (win error code: " + std::to_string(failOpenWith) + ")");
        connected_ = true;
        errorReported_ = false;
        ++opens;
    }
    void close()
    {
        connected_ = false;
        input.clear();
        ++closes;
    }

    bool connected_ = false;
    bool errorReported_ = false;
    ComSettings settings_;
};

} // namespace vantrel
