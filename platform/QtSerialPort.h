#pragma once
#include "platform/SerialPort.h"

#include <QObject>
#include <QSerialPort>

class QWidget;

namespace vantrel {

class QtSerialPort : public QObject, public SerialPort {
    Q_OBJECT
public:
    explicit QtSerialPort(QObject* parent = nullptr);
    ~QtSerialPort() override;

    bool Connected() const override;
    void SetConnected(bool connected) override;
    int WriteStr(const std::string& bytes) override;
    int Write(const uint8_t* buffer, int count) override;
    int Read(uint8_t* buffer, int count) override;
    ComSettings Settings() const override;
    void SetSettings(const ComSettings& settings) override;
    void ShowSetupDialog() override;

    // Parent window of the setup dialog.
    void setDialogParent(QWidget* parent) { dialogParent_ = parent; }

private:
    void open();
    void applyLineSettings();
    void onReadyRead();
    void onError(QSerialPort::SerialPortError error);

    QSerialPort port_;
    ComSettings settings_;
    QWidget* dialogParent_ = nullptr;
    // A vanished device makes the port report errors in a tight loop: only the first
    // one after an open reaches OnError; a close asked for meanwhile waits until the
    // handler has returned.
    bool errorReported_ = false;
    bool inErrorHandler_ = false;
    bool closeAfterHandler_ = false;
    // Errors while we set the line up are the settings' own, not line errors.
    bool configuring_ = false;
};

} // namespace vantrel
