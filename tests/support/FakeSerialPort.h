#pragma once
// A serial port in memory: what is written is recorded, what a test "receives" waits in
// an input queue and is announced by OnRxChar.
#include "platform/SerialPort.h"
#include "platform/PlatformError.h"

#include <algorithm>
#include <string>

namespace vantrel {

class FakeSerialPort : public SerialPort {
public:
    FakeSerialPort() { settings_.port = DefaultSerialPortName(); }

    bool Connected() const override { return connected_; }
    void SetConnected(bool connected) override
    {
        if (connected == connected_)
            return;
        if (connected && failOpenWith != 0)
            throw PlatformError("Unable to open com port (win error code: " + std::to_string(failOpenWith) + ")");
        connected_ = connected;
        ++(connected ? opens : closes);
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
        const int n = std::min<int>(count, static_cast<int>(input.size()));
        std::copy_n(input.begin(), n, buffer);
        input.erase(0, static_cast<size_t>(n));
        return n;
    }
    ComSettings Settings() const override { return settings_; }
    void SetSettings(const ComSettings& settings) override { settings_ = settings; }
    void ShowSetupDialog() override
    {
        ++setupDialogs;
        if (setupChoice)
            SetSettings(*setupChoice);
    }

    // Bytes arrive from the line: queued, then announced once.
    void Receive(const std::string& bytes)
    {
        input += bytes;
        if (OnRxChar && !input.empty())
            OnRxChar(static_cast<int>(input.size()));
    }
    void RaiseLineError(unsigned errors = ceIO)
    {
        if (OnError)
            OnError(errors);
    }

    std::string written;   // every byte written, in order
    std::string input;     // bytes waiting to be read
    int failOpenWith = 0;  // non-zero: opening fails with this error number
    int opens = 0, closes = 0, writes = 0, setupDialogs = 0;
    const ComSettings* setupChoice = nullptr; // what "OK" in the setup dialog applies

private:
    bool connected_ = false;
    ComSettings settings_;
};

} // namespace vantrel
