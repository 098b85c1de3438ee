// Binds every control and component event to its handler, through the guard.
#include "app/Unit1.h"

#include "widgets/ByteStreamView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

namespace vantrel {

// Needs the controls to exist already, since connect works on the objects themselves. Run it once
// per window: connect with a lambda does not detect duplicates, so a second run would call each Qt
// handler twice per signal.
void TVaduDud::lierEvenements()
{
    // Qt signal -> handler, run through the guard.
    auto on = [this](auto* sender, auto signal, void (TVaduDud::*handler)()) {
        // The window is the context object, so Qt drops the connection when the window is
        // destroyed. The lambda takes no parameters, which makes Qt discard the signal's
        // arguments; handlers read the new state from the widget instead.
        connect(sender, signal, this, [this, handler] { guard_([&] { (this->*handler)(); }); });
    };

    // clicked comes from the user, not from setChecked, so the handler can set both radio buttons
    // without calling itself again.
    on(RadioButtonLiasonSerie, &QRadioButton::clicked, &TVaduDud::RadioButtonLiasonSerieClick);
    on(RadioButtonLiaisonSocket, &QRadioButton::clicked, &TVaduDud::RadioButtonLiaisonSocketClick);
    on(ButtonConnect, &QPushButton::clicked, &TVaduDud::ButtonConnectClick);
    on(ButtonParam, &QPushButton::clicked, &TVaduDud::ButtonParamClick);
    on(EditTimeoutConnection, &QLineEdit::textChanged, &TVaduDud::EditTimeoutConnectionChange);

    on(ButtonSend, &QPushButton::clicked, &TVaduDud::ButtonSendClick);
    on(ButtonClearMemoReceive, &QPushButton::clicked, &TVaduDud::ButtonClearMemoReceiveClick);
    on(ButtonClearMemoSend, &QPushButton::clicked, &TVaduDud::ButtonClearMemoSendClick);
    on(MemoReceive, &ByteStreamView::textChanged, &TVaduDud::MemoReceiveChange);

    // Emitted for typed text as well as for a picked entry, so the fields follow a command while
    // it is being typed.
    on(ComboBoxSelectCommandeModbus, &QComboBox::editTextChanged, &TVaduDud::ComboBoxSelectCommandeModbusChange);
    on(ComboBoxSelectCommandeModbusTCP1, &QComboBox::editTextChanged,
        &TVaduDud::ComboBoxSelectCommandeModbusTCP1Change);
    on(ComboBoxSelectCommandeModbusTCP2, &QComboBox::editTextChanged,
        &TVaduDud::ComboBoxSelectCommandeModbusTCP2Change);
    on(ComboBoxSelectCommandeModbusTCP3, &QComboBox::editTextChanged,
        &TVaduDud::ComboBoxSelectCommandeModbusTCP3Change);
    // Also emitted by setEditText, so this handler runs again, nested, when it resets the count to
    // 1.
    on(ComboBoxNbTransacModbusTCP, &QComboBox::editTextChanged, &TVaduDud::ComboBoxNbTransacModbusTCPChange);

    on(Button1TrameModbus, &QPushButton::clicked, &TVaduDud::Button1TrameModbusClick);
    on(Button1TrameModbusTCP, &QPushButton::clicked, &TVaduDud::Button1TrameModbusTCPClick);
    on(CheckBoxIntervalModbus, &QCheckBox::clicked, &TVaduDud::CheckBoxIntervalModbusClick);
    on(CheckBoxIntervalModbusTCP, &QCheckBox::clicked, &TVaduDud::CheckBoxIntervalModbusTCPClick);
    // Runs at every keystroke and on setText too: typing 250 sets the interval to 2, then 25, then
    // 250. Emptying the field also converts its text at once.
    on(EditIntervalModbus, &QLineEdit::textChanged, &TVaduDud::EditIntervalModbusChange);
    on(EditIntervalModbusTCP, &QLineEdit::textChanged, &TVaduDud::EditIntervalModbusTCPChange);

    // The four memo handlers only move the caret and scroll. They must not change the text, or
    // they would trigger themselves.
    on(MemoResultatModbus, &QPlainTextEdit::textChanged, &TVaduDud::MemoResultatModbusChange);
    on(MemoResultatModbusTCP, &QPlainTextEdit::textChanged, &TVaduDud::MemoResultatModbusTCPChange);
    on(MemoDernieresErreursModbus, &QPlainTextEdit::textChanged, &TVaduDud::MemoDernieresErreursModbusChange);
    on(MemoDernieresErreursModbusTCP, &QPlainTextEdit::textChanged, &TVaduDud::MemoDernieresErreursModbusTCPChange);

    auto tick = [this](Timer& timer, void (TVaduDud::*handler)()) {
        // A plain callback with no context object: nothing disconnects it when the window goes, so
        // the timer must not fire after that.
        timer.OnTimer = [this, handler] { guard_([&] { (this->*handler)(); }); };
    };
    tick(TimerModbus, &TVaduDud::TimerModbusTimer);
    tick(TimerIntervalEnvoiTrame, &TVaduDud::TimerIntervalEnvoiTrameTimer);
    // Entry 1 is shared by the serial and the socket page, so its handler checks the link mode
    // first; the handlers of entries 2 and 3 do not.
    tick(TimerTimeoutConnection, &TVaduDud::TimerTimeoutConnectionTimer);
    tick(TimerTimeoutConnection2, &TVaduDud::TimerTimeoutConnection2Timer);
    tick(TimerTimeoutConnection3, &TVaduDud::TimerTimeoutConnection3Timer);

    ComPort.OnRxChar = [this](int count) { guard_([&] { ComPortRxChar(count); }); };
    SocketClient.OnRead = [this] { guard_([this] { SocketClientRead(); }); };
    ComPort.OnError = [this](unsigned errors) { guard_([&] { ComPortError(errors); }); };
    SocketClient.OnLookup = [this] { guard_([this] { SocketClientLookup(); }); };
    SocketClient.OnConnecting = [this] { guard_([this] { SocketClientConnecting(); }); };
    SocketClient.OnConnect = [this] { guard_([this] { SocketClientConnect(); }); };
    SocketClient.OnDisconnect = [this] { guard_([this] { SocketClientDisconnect(); }); };
    // The code travels by reference through both lambdas, so the handler sees the caller's own
    // variable; SocketClientError leaves it unchanged.
    SocketClient.OnError = [this](SocketErrorKind kind, int& code) { guard_([&] { SocketClientError(kind, code); }); };
    SocketClient.OnRaise = [this](const std::string& text) { guard_.show(text.c_str()); };
}

} // namespace vantrel
