#pragma once
// The core's send steps over a link: each request's bytes to the serial port at once, or to
// the socket gathered and written once at the end of the step, so that the frames of one
// Modbus/TCP step leave in one write (over a datagram socket, one write per request: each is a
// datagram of its own); and the response timers of entries 1 to 3. No widget: the window and
// vantrel-cli each give it their link and timers.
#include "modbus/exchange/Envoi.h"
#include "platform/ClientSocket.h"
#include "platform/SerialPort.h"
#include "platform/Timer.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vantrel {

// The response timers of entries 1 to 3.
using ResponseTimers = std::array<Timer*, 3>;

class RequestSender final : public Emetteur {
public:
    RequestSender(SerialPort& port, const ResponseTimers& timers);
    // `datagrams`: each request goes out in a write of its own (Modbus/TCP over UDP).
    RequestSender(ClientSocket& socket, const ResponseTimers& timers, bool datagrams = false);

    // Whether the link is open now, as its own send says. Over the socket the bytes wait for
    // flush(), in the order they were handed over.
    bool EnvoyerHexa(const std::string& request) override;
    // Disabled, then enabled: the countdown starts again from the full interval.
    void RedemarrerTimer(int k) override;
    // Over the socket, what was gathered goes out in one write; of the last n requests, those
    // whose every byte the socket took count as taken.
    std::size_t TerminerEtape(std::size_t n) override;

    // What was gathered for the socket goes out in one write (one per request in datagrams).
    void flush();

private:
    // Writes what was gathered; how many bytes of it, from its start, the socket took (-1 when
    // it is not connected). In datagrams a request not taken whole counts nothing after it.
    int write();

    SerialPort* port_ = nullptr;
    ClientSocket* socket_ = nullptr;
    ResponseTimers timers_;
    bool datagrams_ = false;
    std::vector<uint8_t> gathered_;
    // Where each request gathered ends in gathered_.
    std::vector<std::size_t> ends_;
};

} // namespace vantrel
