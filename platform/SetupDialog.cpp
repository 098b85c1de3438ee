/*
 * Shows the serial settings in a modal form and gives back what the user picked. ask() builds the
 * dialog from the current settings, runs it and reads the result through chosen() only after "OK".
 * The constructor fills each list so that the current port and baud rate can always be shown, even
 * when the system or the standard rates don't include them. Nothing is applied to a port here: the
 * caller gets a new ComSettings, or nothing.
 */
#include "platform/SetupDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QVBoxLayout>

namespace vantrel {

namespace {

QComboBox* addList(
    QFormLayout* form, const char* name, const QString& label, const QStringList& items, const QString& current)
{
    // Created without a parent: the dialog takes ownership once the form joins its layout at the
    // end of the constructor.
    auto* box = new QComboBox;
    box->setObjectName(name);
    box->addItems(items);
    // An exact match; when there is none, the box stays on its first item.
    const int index = box->findText(current);
    if (index >= 0)
        box->setCurrentIndex(index);
    form->addRow(label, box);
    return box;
}

// Characters of the widest character that the port list shows whole at least.
constexpr int kShownPathLength = 40;

// The order of these three lists must follow the enums in ComSettings: an enum value serves as
// index here, and chosen() casts the index back. Parity::Even is 2, shown as "Even", read back as
// 2.
const QStringList parityNames{"None", "Odd", "Even", "Mark", "Space"};
const QStringList stopBitNames{"1", "1.5", "2"};
const QStringList flowNames{"None", "Hardware", "Software"};

} // namespace

SetupDialog::SetupDialog(const ComSettings& current, QWidget* parent)
    : QDialog(parent)
    , base_(current)
{
    setObjectName("Setup");
    setWindowTitle("Setup");
    setModal(true);
    auto* form = new QFormLayout;

    QStringList ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        ports << info.systemLocation();
    const QString currentPort = QString::fromStdString(current.port);
    // A port that is not detected, or an empty name, goes first, so that "OK" without a change
    // keeps it.
    if (!ports.contains(currentPort))
        ports.prepend(currentPort);
    port_ = addList(form, "PortList", "Port", ports, currentPort);
    // Any device path can be typed, a pseudo-terminal such as /dev/pts/3 included.
    port_->setEditable(true);
    port_->setInsertPolicy(QComboBox::NoInsert);
    // Wide enough for a whole path such as /dev/serial/by-id/... or a pseudo-terminal's link in
    // a temporary folder, typed or listed; a longer one listed widens it further.
    port_->setMinimumContentsLength(kShownPathLength);
    port_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    port_->setEditText(currentPort);

    QStringList rates;
    for (int rate : {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200, 128000, 230400,
             256000, 460800, 921600})
        rates << QString::number(rate);
    const QString currentRate = QString::number(current.baudRate);
    // Without this, a rate such as 250000 would show as 110, and "OK" would change it.
    if (!rates.contains(currentRate))
        rates << currentRate;
    baudRate_ = addList(form, "BaudRateList", "Baud rate", rates, currentRate);
    dataBits_ = addList(form, "DataBitsList", "Data bits", {"5", "6", "7", "8"}, QString::number(current.dataBits));
    stopBits_
        = addList(form, "StopBitsList", "Stop bits", stopBitNames, stopBitNames[static_cast<int>(current.stopBits)]);
    parity_ = addList(form, "ParityList", "Parity", parityNames, parityNames[static_cast<int>(current.parity)]);
    flowControl_
        = addList(form, "FlowControlList", "Flow control", flowNames, flowNames[static_cast<int>(current.flowControl)]);

    auto* buttons = new QDialogButtonBox;
    buttons->addButton("OK", QDialogButtonBox::AcceptRole)->setObjectName("OK");
    buttons->addButton("Cancel", QDialogButtonBox::RejectRole)->setObjectName("Cancel");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

ComSettings SetupDialog::chosen() const
{
    ComSettings s = base_;
    s.port = port_->currentText().trimmed().toStdString();
    bool ok = false;
    const int rate = baudRate_->currentText().toInt(&ok);
    // Text that is not a positive number keeps the rate the dialog was opened with; the other five
    // fields are always overwritten.
    if (ok && rate > 0)
        s.baudRate = rate;
    s.dataBits = dataBits_->currentText().toInt();
    s.stopBits = static_cast<ComSettings::StopBits>(stopBits_->currentIndex());
    s.parity = static_cast<ComSettings::Parity>(parity_->currentIndex());
    s.flowControl = static_cast<ComSettings::FlowControl>(flowControl_->currentIndex());
    return s;
}

std::optional<ComSettings> SetupDialog::ask(const ComSettings& current, QWidget* parent)
{
    SetupDialog dialog(current, parent);
    // Closing the window or pressing Escape counts as "Cancel".
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.chosen();
}

} // namespace vantrel
