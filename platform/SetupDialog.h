#pragma once
#include "platform/SerialPort.h"

#include <QDialog>

#include <optional>

class QComboBox;

namespace vantrel {

// The serial setup dialog: port, baud rate, data bits, stop bits, parity, flow control.
class SetupDialog : public QDialog {
    Q_OBJECT
public:
    explicit SetupDialog(const ComSettings& current, QWidget* parent = nullptr);

    // The settings as the six lists show them now.
    ComSettings chosen() const;

    // Modal: the chosen settings on "OK", nothing on "Cancel".
    static std::optional<ComSettings> ask(const ComSettings& current, QWidget* parent);

private:
    ComSettings base_;
    QComboBox* port_;
    QComboBox* baudRate_;
    QComboBox* dataBits_;
    QComboBox* stopBits_;
    QComboBox* parity_;
    QComboBox* flowControl_;
};

} // namespace vantrel
