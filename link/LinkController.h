#pragma once
// The link, apart from any widget: which one the user chose, opening and closing it, bytes
// out, and bytes in handed to the receive buffer. It tells the window what happened through
// its signals and takes the form's texts as plain values; the window's guard runs every call.
#include "link/ByteTransfer.h"
#include "modbus/request/VerificationSocket.h"
#include "modbus/session/Etat.h"
#include "platform/ClientSocket.h"
#include "platform/SerialPort.h"

#include <QByteArrayView>
#include <QObject>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel {

class LinkController : public QObject {
    Q_OBJECT

public:
    LinkController(Etat& state, SerialPort& port, ClientSocket& socket, QObject* parent = nullptr);

    // The link the connect button opens.
    void selectSerial();
    void selectSocket();

    // The connect button: opens the chosen link when none is open (the socket once its
    // address and port pass their checks, each failed one told to `report`), closes it
    // otherwise. Gives the field a failed check empties.
    ChampSocket toggle(const AdresseSocket& address, const Signalement& report);
    // Closing the window closes whatever is open.
    void closeAll();

    // Events of the port and the socket.
    void serialError();
    void socketLookup();
    void socketConnecting();
    void socketConnected();
    void socketDisconnected();
    void socketError();

    // The four send operations: false when the link is not open (the socket's text send
    // goes to the socket whatever its state, which ignores it when closed).
    bool writeSerialText(const std::string& text);
    bool writeSerialHex(const std::string& hex);
    bool writeSocketText(const std::string& text);
    bool writeSocketHex(const std::string& hex);

    // Bytes waiting on the port (count) or the socket go to the receive buffer; with `echo`
    // every piece is also handed to received() for the terminal views. A socket read with
    // nothing waiting gives false: there is nothing to decode.
    void readSerial(int count, bool echo);
    bool readSocket(bool echo);

signals:
    // The link's state, in the words of the window's caption.
    void statusChanged(const QString& status);
    void opened(bool serial);
    // Closed by the user.
    void closed();
    // Closed after a line or socket error.
    void lost();
    void received(QByteArrayView bytes);

private:
    // Each piece received goes to received() when the terminal views echo it.
    ByteTap echoTap(bool on);

    Etat& state_;
    SerialPort& port_;
    ClientSocket& socket_;
    std::vector<uint8_t> readBuffer_;
};

} // namespace vantrel
