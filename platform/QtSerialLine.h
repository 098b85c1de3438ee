#pragma once
// The serial port over QSerialPort, on Qt Core alone: what the command-line companion opens.
// QtSerialPort adds the setup dialog for the window.
#include "platform/SerialPort.h"

#include <QObject>
#include <QSerialPort>

namespace vantrel {

class QtSerialLine : public QObject, public SerialPort {
    Q_OBJECT
public:
    explicit QtSerialLine(QObject* parent = nullptr);
    ~QtSerialLine() override;

    bool Connected() const override;
    void SetConnected(bool connected) override;
    int WriteStr(const std::string& bytes) override;
    int Write(const uint8_t* buffer, int count) override;
    int Read(uint8_t* buffer, int count) override;
    ComSettings Settings() const override;
    void SetSettings(const ComSettings& settings) override;
    // Without widgets there is no dialog to show: nothing changes.
    void ShowSetupDialog() override {}

    // The open port's file descriptor, for the line controls Qt does not offer (RS-485 mode,
    // RTS around a frame, the drain); -1 while it is closed.
    int handle() const;

    // For a line it must never send on (a bus monitor): opened for reading only, so that its
    // descriptor cannot write; Write and WriteStr write nothing; DTR and RTS are left as they
    // are. From the next open on.
    void setListenOnly(bool listenOnly) { listenOnly_ = listenOnly; }
    bool listenOnly() const { return listenOnly_; }

private:
    void open();
    void applyLineSettings();
    void onReadyRead();
    void onError(QSerialPort::SerialPortError error);

    QSerialPort port_;
    ComSettings settings_;
    // A vanished device makes the port report errors in a tight loop: only the first
    // one after an open reaches OnError; a close asked for meanwhile waits until the
    // handler has returned.
    bool errorReported_ = false;
    bool inErrorHandler_ = false;
    bool closeAfterHandler_ = false;
    // Errors while we set the line up are the settings' own, not line errors.
    bool configuring_ = false;
    bool listenOnly_ = false;
};

} // namespace vantrel
