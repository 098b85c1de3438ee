#pragma once
// A client socket in memory, driven by the test: it records what is sent and lets the
// test announce the socket's events: the server accepts, closes, sends, or the connection
// fails. It keeps the contract of the real socket (tests/platform/ClientSocketContractTest.cpp).
#include "platform/ClientSocket.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace vantrel {

class FakeClientSocket : public ClientSocket {
public:
    std::string Address() const override { return address_; }
    void SetAddress(const std::string& address) override { address_ = address; }
    int Port() const override { return port_; }
    void SetPort(int port) override { port_ = port; }

    bool Active() const override { return connected_; }
    void SetActive(bool active) override
    {
        if (active) {
            // Already connecting or connected: nothing to start.
            if (connecting_ || connected_)
                return;
            ++activations;
            connecting_ = true;
            if (OnLookup)
                OnLookup();
            if (OnConnecting)
                OnConnecting();
        } else {
            ++deactivations;
            connecting_ = false;
            if (connected_) {
                connected_ = false;
                if (OnDisconnect)
                    OnDisconnect();
            }
        }
    }
    int SendText(const std::string& bytes) override
    {
        return SendBuf(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
    }
    int SendBuf(const uint8_t* buffer, int count) override
    {
        ++sends;
        if (!connected_ || count <= 0)
            return 0;
        // A connection that breaks in the middle of a write takes its first bytes only.
        const int taken = std::min(count, takesAtMost);
        sent.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(taken));
        return taken;
    }
    int ReceiveLength() override { return static_cast<int>(input.size()); }
    // The most one send takes.
    int takesAtMost = INT32_MAX;
    int ReceiveBuf(uint8_t* buffer, int count) override
    {
        const int n = std::min<int>(count, static_cast<int>(input.size()));
        std::copy_n(input.begin(), n, buffer);
        input.erase(0, static_cast<size_t>(n));
        return n;
    }

    // The server accepts a pending connection.
    void Accept()
    {
        connecting_ = false;
        connected_ = true;
        if (OnConnect)
            OnConnect();
    }
    // The server closes the connection.
    void ServerClose()
    {
        if (!connected_)
            return;
        connected_ = false;
        if (OnDisconnect)
            OnDisconnect();
    }
    // The socket layer announces a failure; returns the code as the handler left it. A
    // connection that fails to be made is over: the next activation starts afresh.
    int Fail(int code, SocketErrorKind kind = SocketErrorKind::Connect)
    {
        if (kind == SocketErrorKind::Connect || kind == SocketErrorKind::Lookup)
            connecting_ = false;
        if (OnError)
            OnError(kind, code);
        if (code != 0 && OnRaise)
            OnRaise("Erreur socket asynchrone " + std::to_string(code));
        return code;
    }
    // Bytes arrive: queued, then one read event.
    void Receive(const std::string& bytes)
    {
        input += bytes;
        if (OnRead)
            OnRead();
    }
    bool Connecting() const { return connecting_; }

    std::string sent;
    std::string input;
    int activations = 0, deactivations = 0, sends = 0;

private:
    std::string address_;
    int port_ = 0;
    bool connected_ = false;
    bool connecting_ = false;
};

} // namespace vantrel
