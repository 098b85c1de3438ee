/*
 * Runs a serial port on one QSerialPort. SetConnected goes through open, which throws a
 * PlatformError on failure and otherwise applies the stored settings to the open port. Qt's
 * readyRead and errorOccurred signals arrive in onReadyRead and onError, which call the owner's
 * hooks. SetConnected, open and onError share a few flags that decide when a requested close
 * really happens, so the line can count as disconnected while the port is still open.
 */
#include "platform/QtSerialLine.h"

#include "platform/PlatformError.h"

#include <QScopedValueRollback>
#include <QSerialPortInfo>

#include <cerrno>

namespace vantrel {

std::string defaultSerialPortName()
{
#ifdef Q_OS_WIN
    return "COM1";
#else
    return "/dev/ttyS0";
#endif
}

namespace {

// The system's error number for a failed open, as far as Qt lets us know it.
int systemErrorNumber(QSerialPort::SerialPortError error, int savedErrno)
{
    // The kind of error picks the number where it can, and the saved errno fills in the rest. EIO
    // stands in when errno stayed 0, so a failure never yields code 0.
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        return ENOENT;
    case QSerialPort::PermissionError:
        // A port in use and missing rights share this Qt error; errno tells them apart. Anything
        // but EBUSY, 0 included, becomes EACCES.
        return savedErrno == EBUSY ? EBUSY : EACCES;
    default:
        return savedErrno != 0 ? savedErrno : EIO;
    }
}

unsigned errorBits(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
    case QSerialPort::ResourceError:
        return ceIO;
    case QSerialPort::UnsupportedOperationError:
        return ceMode;
    default:
        return ceIO;
    }
}

} // namespace

QtSerialLine::QtSerialLine(QObject* parent)
    : QObject(parent)
{
    settings_.port = defaultSerialPortName();
    connect(&port_, &QSerialPort::readyRead, this, &QtSerialLine::onReadyRead);
    connect(&port_, &QSerialPort::errorOccurred, this, &QtSerialLine::onError);
}

QtSerialLine::~QtSerialLine()
{
    // Signals are cut first, so that closing cannot call back into an object being destroyed.
    port_.disconnect(this);
    if (port_.isOpen())
        port_.close();
}

bool QtSerialLine::Connected() const
{
    // A close requested inside the error handler counts at once, although the port stays open
    // until onError gets to it.
    return port_.isOpen() && !closeAfterHandler_;
}

void QtSerialLine::SetConnected(bool connected)
{
    if (connected == Connected())
        return;
    if (!connected) {
        // Inside OnError the port is still in the middle of its own error signal, so only the flag
        // is set and onError closes afterwards.
        if (inErrorHandler_)
            closeAfterHandler_ = true;
        else
            port_.close();
        return;
    }
    open();
}

void QtSerialLine::open()
{
    // The port can still be open here: after a change of port name, or when the error handler
    // disconnects and reconnects. Clearing the flag then cancels the pending close, which would
    // otherwise hit the new connection.
    if (port_.isOpen())
        port_.close();
    closeAfterHandler_ = false;
    port_.setPortName(QString::fromStdString(settings_.port));
    // Without this a failure that sets no errno would be reported with a leftover number.
    errno = 0;
    if (!port_.open(listenOnly_ ? QIODevice::ReadOnly : QIODevice::ReadWrite)) {
        const int code = systemErrorNumber(port_.error(), errno);
        port_.clearError();
        throw PlatformError("Unable to open com port (win error code: " + std::to_string(code) + ")", code);
    }
    errorReported_ = false;
    applyLineSettings();
}

void QtSerialLine::applyLineSettings()
{
    // A refused setting signals its error from within these calls; the flag makes onError ignore
    // it.
    const QScopedValueRollback<bool> configuring(configuring_, true);
    port_.setBaudRate(settings_.baudRate);
    port_.setDataBits(static_cast<QSerialPort::DataBits>(settings_.dataBits));
    switch (settings_.parity) {
    case ComSettings::Parity::None:
        port_.setParity(QSerialPort::NoParity);
        break;
    case ComSettings::Parity::Odd:
        port_.setParity(QSerialPort::OddParity);
        break;
    case ComSettings::Parity::Even:
        port_.setParity(QSerialPort::EvenParity);
        break;
    case ComSettings::Parity::Mark:
        port_.setParity(QSerialPort::MarkParity);
        break;
    case ComSettings::Parity::Space:
        port_.setParity(QSerialPort::SpaceParity);
        break;
    }
    switch (settings_.stopBits) {
    case ComSettings::StopBits::One:
        port_.setStopBits(QSerialPort::OneStop);
        break;
    case ComSettings::StopBits::OneAndHalf:
        port_.setStopBits(QSerialPort::OneAndHalfStop);
        break;
    case ComSettings::StopBits::Two:
        port_.setStopBits(QSerialPort::TwoStop);
        break;
    }
    switch (settings_.flowControl) {
    case ComSettings::FlowControl::None:
        port_.setFlowControl(QSerialPort::NoFlowControl);
        break;
    case ComSettings::FlowControl::Hardware:
        port_.setFlowControl(QSerialPort::HardwareControl);
        break;
    case ComSettings::FlowControl::Software:
        port_.setFlowControl(QSerialPort::SoftwareControl);
        break;
    }
    // DTR and RTS stay low unless hardware flow control drives RTS; a line only listened to
    // keeps them as they are, since an adapter may take RTS for its direction.
    if (!listenOnly_) {
        port_.setDataTerminalReady(false);
        // Under hardware flow control RTS belongs to the driver, and QSerialPort refuses to set it
        // by hand.
        if (settings_.flowControl != ComSettings::FlowControl::Hardware)
            port_.setRequestToSend(false);
    }
    port_.clearError();
}

int QtSerialLine::WriteStr(const std::string& bytes)
{
    return Write(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
}

int QtSerialLine::Write(const uint8_t* buffer, int count)
{
    if (!Connected() || count <= 0 || listenOnly_)
        return 0;
    const qint64 written = port_.write(reinterpret_cast<const char*>(buffer), count);
    port_.flush();
    // Counts what Qt accepted, which may still be waiting in its buffer.
    return written < 0 ? 0 : static_cast<int>(written);
}

int QtSerialLine::Read(uint8_t* buffer, int count)
{
    // Tests the port rather than Connected(), so the error handler can still fetch received bytes
    // after asking for a close.
    if (!port_.isOpen() || count <= 0)
        return 0;
    const qint64 n = port_.read(reinterpret_cast<char*>(buffer), count);
    return n < 0 ? 0 : static_cast<int>(n);
}

int QtSerialLine::handle() const
{
    return port_.isOpen() ? static_cast<int>(port_.handle()) : -1;
}

ComSettings QtSerialLine::Settings() const
{
    return settings_;
}

void QtSerialLine::SetSettings(const ComSettings& settings)
{
    // Compared before settings_ is overwritten. Only a new name needs a reopening, which can
    // throw; while disconnected, the settings wait for the next open.
    const bool newPort = settings.port != settings_.port;
    settings_ = settings;
    if (!Connected())
        return;
    if (newPort)
        open();
    else
        applyLineSettings();
}

void QtSerialLine::onReadyRead()
{
    const qint64 waiting = port_.bytesAvailable();
    if (waiting > 0 && OnRxChar)
        OnRxChar(static_cast<int>(std::min<qint64>(waiting, INT32_MAX)));
}

void QtSerialLine::onError(QSerialPort::SerialPortError error)
{
    // A pseudo-terminal has no modem lines: refusing DTR/RTS is no line error.
    if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError
        || error == QSerialPort::UnsupportedOperationError || configuring_)
        return;
    // A failed open is thrown by open() and not reported here as well.
    if (!port_.isOpen() || closeAfterHandler_ || errorReported_ || inErrorHandler_)
        return;
    errorReported_ = true;
    inErrorHandler_ = true;
    if (OnError)
        OnError(errorBits(error));
    inErrorHandler_ = false;
    // The flag is still set only if the handler disconnected without reconnecting.
    if (closeAfterHandler_) {
        closeAfterHandler_ = false;
        port_.close();
    }
}

} // namespace vantrel
