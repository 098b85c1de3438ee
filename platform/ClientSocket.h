#pragma once
// The non-blocking TCP client socket as the handlers see it.
#include <cstdint>
#include <functional>
#include <string>

namespace vantrel {

enum class SocketErrorKind { General, Send, Receive, Connect, Disconnect, Accept, Lookup };

class ClientSocket {
public:
    virtual ~ClientSocket() = default;

    virtual std::string Address() const = 0;
    virtual void SetAddress(const std::string& address) = 0;
    virtual int Port() const = 0;
    virtual void SetPort(int port) = 0;

    // True from the connected event until the disconnection event.
    virtual bool Active() const = 0;
    // true starts a connection and returns at once (lookup and connecting may be announced
    // before it returns); false closes, announcing the disconnection of an established
    // connection before it returns.
    virtual void SetActive(bool active) = 0;

    // Sending while no connection is established sends nothing and is no error.
    virtual int SendText(const std::string& bytes) = 0;
    virtual int SendBuf(const uint8_t* buffer, int count) = 0;
    virtual int ReceiveLength() = 0;
    virtual int ReceiveBuf(uint8_t* buffer, int count) = 0;

    std::function<void()> OnLookup;
    std::function<void()> OnConnecting;
    std::function<void()> OnConnect;
    std::function<void()> OnDisconnect;
    std::function<void()> OnRead;
    // The code is in/out: left non-zero, the socket layer reports the failure itself as
    // "Erreur socket asynchrone N" through OnRaise.
    std::function<void(SocketErrorKind kind, int& code)> OnError;
    // The socket layer's own errors, for the top-level error display.
    std::function<void(const std::string& text)> OnRaise;
};

} // namespace vantrel
