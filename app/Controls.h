/*
 * Calls a caller's two-argument macro once per widget, with the widget's class and its name, so
 * that several pieces of code can be generated from one list and stay in step. VANTREL_CONTROLS is
 * the entry point; it hands the same X on to VANTREL_FRAME_CONTROLS three times, with 1, 2 and 3,
 * for the fields of the Modbus/TCP frames. The header itself creates no widget and sets no
 * property. The window's methods use the resulting names as plain members, for example
 * EditDataModbusTCP2, so an entry renamed or removed here has to change there too.
 */
#pragma once
// Every control of the window, by kind and name. The name is both the member of
// TVaduDud and the widget's objectName.
class QCheckBox;
// The window binds its combo boxes through editTextChanged, a signal Qt emits only for an editable
// combo box. The boxes listed under this type therefore have to be made editable, or the handlers
// that show and hide the request fields stay silent.
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
// Result and error memos are of this type, while the two terminal views are ByteStreamView, which
// is not declared among these classes. Code that expands the list must have that type declared
// first. The terminal views cannot simply become text edits: the window appends raw bytes to them
// and binds ByteStreamView::textChanged.
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QWidget;

// The eleven fields of one Modbus/TCP frame. The digit is pasted onto each name, so n = 2 turns
// EditDataModbusTCP##n into EditDataModbusTCP2. An argument next to ## is not macro-expanded
// first, so n has to be a literal digit: a macro name passed here would be pasted as it is
// spelled. A fourth frame takes more than a fourth call: champsModbusTCP, formulaireModbusTCP and
// appliquerVisibilite name the fields of frames 1 to 3 by hand, and there is one response timer
// for each of the three entries.
#define VANTREL_FRAME_CONTROLS(X, n)                                                                     \
    X(QComboBox, ComboBoxSelectCommandeModbusTCP##n)                                                     \
    X(QLabel, LabelAdressModbusTCP##n)                                                                   \
    X(QLineEdit, EditAdressModbusTCP##n)                                                                 \
    X(QLabel, LabelLongueurModbusTCP##n)                                                                 \
    X(QLineEdit, EditLongueurModbusTCP##n)                                                               \
    X(QLabel, LabelAdresseEcritureModbusTCP##n)                                                          \
    X(QLineEdit, EditAdresseEcritureModbusTCP##n)                                                        \
    X(QLabel, LabelLongueurEcritureModbusTCP##n)                                                         \
    X(QLineEdit, EditLongueurEcritureModbusTCP##n)                                                       \
    X(QLabel, LabelDataModbusTCP##n)                                                                     \
    X(QLineEdit, EditDataModbusTCP##n)

// Entries follow each other with no comma or semicolon between them, so X must supply its own
// punctuation: with X(type, name) defined as type* name; the first entry becomes QTabWidget*
// PageControl1; and so on. Each name may appear once only, or the generated members would clash.
// Every line but the last needs its trailing backslash, and a // comment inside the list would
// swallow all the entries after it, because lines are joined before comments are removed. The
// serial page's request fields are written out here without a digit, so a field added to the TCP
// frames is not added to that page.
#define VANTREL_CONTROLS(X)                                                                              \
    X(QTabWidget, PageControl1)                                                                          \
    X(QWidget, TabConfig)                                                                                \
    X(QWidget, TabSheetTerminal)                                                                         \
    X(QWidget, TabSheetModbus)                                                                           \
    X(QWidget, TabSheetModbusTCP)                                                                        \
    X(QGroupBox, GroupBoxChoixFonctionement)                                                             \
    X(QRadioButton, RadioButtonLiasonSerie)                                                              \
    X(QRadioButton, RadioButtonLiaisonSocket)                                                            \
    X(QGroupBox, GroupBoxConfigSerie)                                                                    \
    X(QPushButton, ButtonParam)                                                                          \
    X(QGroupBox, GroupBoxConfigSocket)                                                                   \
    X(QLabel, IpLabel)                                                                                   \
    X(QLineEdit, IpEdit1)                                                                                \
    X(QLabel, Point1)                                                                                    \
    X(QLineEdit, IpEdit2)                                                                                \
    X(QLabel, Point2)                                                                                    \
    X(QLineEdit, IpEdit3)                                                                                \
    X(QLabel, Point3)                                                                                    \
    X(QLineEdit, IpEdit4)                                                                                \
    X(QLabel, PortLabel)                                                                                 \
    X(QLineEdit, PortEdit)                                                                               \
    X(QPushButton, ButtonConnect)                                                                        \
    X(QLabel, LabelTimeoutSerial)                                                                        \
    X(QLineEdit, EditTimeoutConnection)                                                                  \
    X(QLabel, LabelmsTimeoutSerial)                                                                      \
    X(QLabel, LabelTerminalHexa)                                                                         \
    X(ByteStreamView, MemoReceive)                                                                       \
    X(QLabel, LabelTerminalAscii)                                                                        \
    X(ByteStreamView, MemoReceiveAscii)                                                                  \
    X(QPlainTextEdit, MemoSend)                                                                          \
    X(QPushButton, ButtonSend)                                                                           \
    X(QRadioButton, RadioButtonAscii)                                                                    \
    X(QRadioButton, RadioButtonHexa)                                                                     \
    X(QPushButton, ButtonClearMemoReceive)                                                               \
    X(QPushButton, ButtonClearMemoSend)                                                                  \
    X(QLabel, LabelAdrEsclaveModbus)                                                                     \
    X(QLineEdit, EditAdrEsclaveModbus)                                                                   \
    X(QGroupBox, GroupBoxTrameModbus)                                                                    \
    X(QComboBox, ComboBoxSelectCommandeModbus)                                                           \
    X(QLabel, LabelAdressModbus)                                                                         \
    X(QLineEdit, EditAdressModbus)                                                                       \
    X(QLabel, LabelLongueurModbus)                                                                       \
    X(QLineEdit, EditLongueurModbus)                                                                     \
    X(QLabel, LabelAdresseEcritureModbus)                                                                \
    X(QLineEdit, EditAdresseEcritureModbus)                                                              \
    X(QLabel, LabelLongueurEcritureModbus)                                                               \
    X(QLineEdit, EditLongueurEcritureModbus)                                                             \
    X(QLabel, LabelDataModbus)                                                                           \
    X(QLineEdit, EditDataModbus)                                                                         \
    X(QLineEdit, EditNbRqErModbus)                                                                       \
    X(QPlainTextEdit, MemoResultatModbus)                                                                \
    X(QLabel, LabelDernieresErreursModbus)                                                               \
    X(QPlainTextEdit, MemoDernieresErreursModbus)                                                        \
    X(QPushButton, Button1TrameModbus)                                                                   \
    X(QCheckBox, CheckBoxIntervalModbus)                                                                 \
    X(QLineEdit, EditIntervalModbus)                                                                     \
    X(QLabel, LabelmsIntervalleCycleModbus)                                                              \
    X(QLabel, LabelAdrEsclaveModbusTCP)                                                                  \
    X(QLineEdit, EditAdrEsclaveModbusTCP)                                                                \
    X(QLabel, LabelNbTransacModbusTCP)                                                                   \
    X(QComboBox, ComboBoxNbTransacModbusTCP)                                                             \
    X(QGroupBox, GroupBoxTrameModbusTCP1)                                                                \
    X(QGroupBox, GroupBoxTrameModbusTCP2)                                                                \
    X(QGroupBox, GroupBoxTrameModbusTCP3)                                                                \
    VANTREL_FRAME_CONTROLS(X, 1)                                                                         \
    VANTREL_FRAME_CONTROLS(X, 2)                                                                         \
    VANTREL_FRAME_CONTROLS(X, 3)                                                                         \
    X(QLineEdit, EditNbRqErModbusTCP)                                                                    \
    X(QPlainTextEdit, MemoResultatModbusTCP)                                                             \
    X(QLabel, LabelDernieresErreursModbusTCP)                                                            \
    X(QPlainTextEdit, MemoDernieresErreursModbusTCP)                                                     \
    X(QPushButton, Button1TrameModbusTCP)                                                                \
    X(QCheckBox, CheckBoxIntervalModbusTCP)                                                              \
    X(QLineEdit, EditIntervalModbusTCP)                                                                  \
    X(QLabel, LabelmsIntervalleCycleModbusTCP)
