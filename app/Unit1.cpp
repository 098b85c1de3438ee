#include "app/Unit1.h"

#include "modbus/request/Commande.h"
#include "terminal/ByteStreamView.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOption>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <vector>

namespace vantrel {

namespace {

// Places in the window are in pixels inside the parent; the tab index orders each
// parent's focus chain.
const char* const kTabOrder = "vantrelTabOrder";

// One display frame: screens show about 60 images a second.
constexpr qint64 kDureeImageMs = 16;

// Lines a last-errors memo keeps: a dead slave polled every millisecond writes thousands a
// second, all night long.
constexpr int kLignesErreursGardees = 10000;

void place(QWidget* w, QWidget* parent, const char* name, int x, int y, int width, int height, int tab)
{
    w->setParent(parent);
    w->setObjectName(name);
    if (width > 0)
        w->setGeometry(x, y, width, height);
    else
        w->move(x, y);
    if (tab >= 0)
        w->setProperty(kTabOrder, tab);
}

// A control made from its caption or initial text.
template <class T>
T* texte(QWidget* parent, const char* name, const char* text, int x, int y, int width, int height, int tab)
{
    auto* w = new T(QString::fromUtf8(text));
    place(w, parent, name, x, y, width, height, tab);
    return w;
}

// A radio button or check box: its indicator takes more room here than in the layout's own
// style, so the box grows to the right until its caption is whole.
template <class T>
T* aIndicateur(QWidget* parent, const char* name, const char* text, int x, int y, int width, int height, int tab)
{
    T* w = texte<T>(parent, name, text, x, y, width, height, tab);
    w->resize(std::max(width, w->sizeHint().width()), height);
    return w;
}

// Chains the focus order depth first, each parent's children by their tab index; widgets
// Qt puts in between (a tab widget's stack) are walked through.
void chainTabOrder(QWidget* parent, QWidget*& previous)
{
    std::vector<QWidget*> ordered;
    for (QObject* o : parent->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w)
            continue;
        if (w->property(kTabOrder).isValid())
            ordered.push_back(w);
        else if (w->objectName().isEmpty() || w->objectName().startsWith("qt_"))
            chainTabOrder(w, previous);
    }
    std::stable_sort(ordered.begin(), ordered.end(), [](QWidget* a, QWidget* b) {
        return a->property(kTabOrder).toInt() < b->property(kTabOrder).toInt();
    });
    for (QWidget* w : ordered) {
        if (w->focusPolicy() != Qt::NoFocus) {
            if (previous)
                QWidget::setTabOrder(previous, w);
            previous = w;
        }
        chainTabOrder(w, previous);
    }
}

// The colour that the page control draws behind its pages, which may differ from the
// window's (the style draws the pane a shade lighter).
QColor couleurDesPages(const QTabWidget* pages)
{
    QStyleOptionTabWidgetFrame option;
    option.initFrom(pages);
    option.rect = QRect(0, 0, 64, 64);
    QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(pages->palette().color(QPalette::Window));
    QPainter painter(&image);
    pages->style()->drawPrimitive(QStyle::PE_FrameTabWidget, &option, &painter, pages);
    painter.end();
    return image.pixelColor(option.rect.center());
}

// The send memo takes pasted dumps: a megabyte of hex digits on one line is one paragraph,
// which a text layout handles whole. Wrapping at word boundaries searched the whole run for
// each line (quadratic), shaping spaced glyphs that only Latin text gets here, and every
// paint and caret move shaped the paragraph afresh. Wrapping anywhere, plain advances and
// keeping each paragraph's layout make a paste cost one pass.
void preparerMemoEnvoi(QPlainTextEdit* memo)
{
    memo->setWordWrapMode(QTextOption::WrapAnywhere);
    QFont font = memo->font();
    font.setStyleStrategy(QFont::PreferNoShaping);
    memo->setFont(font);
    QTextDocument* document = memo->document();
    QObject::connect(document, &QTextDocument::contentsChange, memo, [document](int position, int, int added) {
        // Changed paragraphs are laid out after this signal: their layouts keep what they find.
        const QTextBlock fin = document->findBlock(position + added).next();
        for (QTextBlock b = document->findBlock(position); b.isValid() && b != fin; b = b.next())
            b.layout()->setCacheEnabled(true);
    });
}

} // namespace

std::string Texte(const QLineEdit* edit)
{
    return edit->text().toStdString();
}

TVaduDud::TVaduDud(Plateforme& plateforme, QWidget* parent)
    : QWidget(parent),
      ComPort(plateforme.comPort),
      SocketClient(plateforme.socketClient),
      TimerModbus(plateforme.timerModbus),
      TimerIntervalEnvoiTrame(plateforme.timerIntervalEnvoiTrame),
      TimerTimeoutConnection(plateforme.timerTimeoutConnection),
      TimerTimeoutConnection2(plateforme.timerTimeoutConnection2),
      TimerTimeoutConnection3(plateforme.timerTimeoutConnection3),
      dialogs_(plateforme.dialogs),
      guard_(plateforme.dialogs)
{
    setObjectName("VaduDud");
    setWindowTitle("Vantrel v3");
    // The desktop's sans font at the size the layout was drawn for (8 pt at 96 dpi), narrowed
    // to the width of the face it was drawn with: at its normal width every label that the
    // layout fits closely runs under the edit beside it. Qt takes a condensed face where the
    // family has one and narrows the glyphs otherwise.
    QFont font = QApplication::font();
    font.setPixelSize(11);
    font.setStretch(85);
    setFont(font);
    setGeometry(41, 35, 800, 600);
    setFixedSize(800, 600);

    imageSuivante_.setSingleShot(true);
    imageSuivante_.setTimerType(Qt::PreciseTimer);
    connect(&imageSuivante_, &QTimer::timeout, this, [this] { guard_([this] { image(); }); });

    creerControles();
    lierControles();
    lierEvenements();
    guard_([this] { FormCreate(); });
}

TVaduDud::~TVaduDud()
{
    // The components outlive the window: no event may reach it any more.
    ComPort.OnRxChar = nullptr;
    ComPort.OnError = nullptr;
    SocketClient.OnLookup = SocketClient.OnConnecting = SocketClient.OnConnect = nullptr;
    SocketClient.OnDisconnect = SocketClient.OnRead = nullptr;
    SocketClient.OnError = nullptr;
    SocketClient.OnRaise = nullptr;
    for (Timer* t : {&TimerModbus, &TimerIntervalEnvoiTrame, &TimerTimeoutConnection, &TimerTimeoutConnection2,
                     &TimerTimeoutConnection3})
        t->OnTimer = nullptr;
}

void TVaduDud::creerControles()
{
    auto label = [](QWidget* parent, const char* name, const char* text, int x, int y, int fontPx = 0) {
        auto* w = new QLabel(QString::fromUtf8(text));
        place(w, parent, name, x, y, 0, 0, -1);
        if (fontPx > 0) {
            QFont f = w->font();
            f.setPixelSize(fontPx);
            w->setFont(f);
        }
        w->adjustSize();
        return w;
    };
    auto edit = texte<QLineEdit>;
    auto button = texte<QPushButton>;
    auto group = texte<QGroupBox>;
    auto radio = aIndicateur<QRadioButton>;
    auto check = aIndicateur<QCheckBox>;
    auto memo = [](QWidget* parent, const char* name, int x, int y, int width, int height, int tab) {
        auto* w = new QPlainTextEdit;
        w->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // Tab moves on to the next control: no memo here wants tab characters.
        w->setTabChangesFocus(true);
        place(w, parent, name, x, y, width, height, tab);
        return w;
    };
    auto combo = [](QWidget* parent, const char* name, const QStringList& items, const char* text, int x, int y,
                    int width, int height, int tab) {
        auto* w = new QComboBox;
        w->setEditable(true);
        w->setInsertPolicy(QComboBox::NoInsert);
        w->addItems(items);
        w->setCurrentIndex(items.indexOf(QString::fromUtf8(text)));
        w->setEditText(QString::fromUtf8(text));
        place(w, parent, name, x, y, width, height, tab);
        return w;
    };
    auto view = [](QWidget* parent, const char* name, ByteStreamView::Mode mode, int x, int y, int width, int height,
                   int tab) {
        auto* w = new ByteStreamView(mode);
        place(w, parent, name, x, y, width, height, tab);
        return w;
    };

    auto* pages = new QTabWidget(this);
    place(pages, this, "PageControl1", 8, 8, 777, 561, 0);
    auto page = [pages](const char* name, const char* caption) {
        auto* w = new QWidget;
        w->setObjectName(name);
        pages->addTab(w, QString::fromUtf8(caption));
        return w;
    };
    QWidget* config = page("TabConfig", "Configuration / Connexion");
    QWidget* terminal = page("TabSheetTerminal", "Terminal");
    QWidget* modbus = page("TabSheetModbus", "Modbus");
    QWidget* tcp = page("TabSheetModbusTCP", "Modbus/TCP");

    // "Configuration / Connexion"
    QGroupBox* choix = group(config, "GroupBoxChoixFonctionement", "Sélection Mode de Fonctionement", 16, 16, 201, 89, 3);
    radio(choix, "RadioButtonLiasonSerie", "Terminal série - Modbus", 8, 24, 137, 17, 0)->setChecked(true);
    radio(choix, "RadioButtonLiaisonSocket", "Terminal socket - Modbus/TCP", 8, 56, 169, 17, 1);
    // The socket box is created first so that the serial box lies in front of it.
    QGroupBox* socket = group(config, "GroupBoxConfigSocket", "Configuration Socket", 232, 16, 201, 89, 1);
    label(socket, "IpLabel", "Ip:", 24, 28, 13);
    edit(socket, "IpEdit1", "192", 40, 24, 25, 21, 0);
    label(socket, "Point1", ".", 70, 24, 19);
    edit(socket, "IpEdit2", "168", 80, 24, 25, 21, 1);
    label(socket, "Point2", ".", 110, 24, 19);
    edit(socket, "IpEdit3", "0", 120, 24, 25, 21, 2);
    label(socket, "Point3", ".", 150, 24, 19);
    edit(socket, "IpEdit4", "", 160, 24, 25, 21, 3);
    label(socket, "PortLabel", "Port:", 8, 60, 13);
    edit(socket, "PortEdit", "502", 40, 56, 49, 21, 4);
    QGroupBox* serie = group(config, "GroupBoxConfigSerie", "Configuration Liaison Série", 232, 16, 201, 89, 2);
    // Opaque, so that it hides the socket box while both are shown (at start), filled with
    // what the page shows around it.
    QPalette fond = serie->palette();
    fond.setColor(QPalette::Window, couleurDesPages(pages));
    serie->setPalette(fond);
    serie->setAutoFillBackground(true);
    button(serie, "ButtonParam", "Ouvrir fenêtre de configuration", 14, 25, 171, 48, 0);
    button(config, "ButtonConnect", "Connection", 16, 112, 201, 33, 0);
    label(config, "LabelTimeoutSerial", "Timeout:", 232, 120);
    edit(config, "EditTimeoutConnection", "1000", 280, 112, 49, 21, 4);
    label(config, "LabelmsTimeoutSerial", "ms", 336, 120);

    // "Terminal"
    label(terminal, "LabelTerminalHexa", "Hexa :", 8, 8);
    view(terminal, "MemoReceive", ByteStreamView::Mode::Hex, 8, 24, 369, 425, 0);
    label(terminal, "LabelTerminalAscii", "Ascii :", 392, 8);
    view(terminal, "MemoReceiveAscii", ByteStreamView::Mode::Ascii, 392, 24, 369, 425, 7);
    preparerMemoEnvoi(memo(terminal, "MemoSend", 8, 456, 553, 73, 1));
    button(terminal, "ButtonSend", "Envoyer", 576, 456, 91, 33, 2);
    radio(terminal, "RadioButtonAscii", "Ascii", 672, 456, 49, 17, 3)->setChecked(true);
    radio(terminal, "RadioButtonHexa", "Hexa", 672, 472, 49, 17, 4);
    button(terminal, "ButtonClearMemoReceive", "Effacer reception", 576, 496, 91, 33, 5);
    button(terminal, "ButtonClearMemoSend", "Effacer Envoi", 672, 496, 91, 33, 6);

    QStringList commandes;
    for (std::string_view libelle : LibellesCommandes)
        commandes << QString::fromUtf8(libelle.data(), static_cast<qsizetype>(libelle.size()));

    // "Modbus"
    label(modbus, "LabelAdrEsclaveModbus", "Adresse esclave (hexa) :", 8, 16);
    edit(modbus, "EditAdrEsclaveModbus", "01", 128, 8, 25, 21, 3);
    QGroupBox* trame = group(modbus, "GroupBoxTrameModbus", "Trame", 8, 32, 425, 145, 0);
    combo(trame, "ComboBoxSelectCommandeModbus", commandes, "Commande", 8, 16, 233, 21, 0);
    label(trame, "LabelAdressModbus", "Adresse (hexa) :", 8, 56);
    edit(trame, "EditAdressModbus", "", 88, 48, 65, 21, 1);
    label(trame, "LabelLongueurModbus", "Longueur:", 8, 88);
    edit(trame, "EditLongueurModbus", "", 88, 80, 65, 21, 2);
    label(trame, "LabelAdresseEcritureModbus", "Adresse écriture:", 168, 56);
    edit(trame, "EditAdresseEcritureModbus", "", 264, 48, 65, 21, 3);
    label(trame, "LabelLongueurEcritureModbus", "Longueur écriture:", 168, 88);
    edit(trame, "EditLongueurEcritureModbus", "", 264, 80, 65, 21, 4);
    label(trame, "LabelDataModbus", "Data:", 8, 120);
    edit(trame, "EditDataModbus", "", 40, 112, 377, 21, 5);
    edit(modbus, "EditNbRqErModbus", "", 440, 8, 321, 21, 4);
    memo(modbus, "MemoResultatModbus", 440, 32, 321, 337, 5);
    label(modbus, "LabelDernieresErreursModbus", "Dernières erreurs:", 440, 376);
    memo(modbus, "MemoDernieresErreursModbus", 440, 392, 321, 137, 6)->setMaximumBlockCount(kLignesErreursGardees);
    button(modbus, "Button1TrameModbus", "Envoyer 1 seule trame", 8, 496, 129, 25, 1);
    check(modbus, "CheckBoxIntervalModbus", "Mode cycle - Intervalle:", 224, 504, 129, 17, 2);
    edit(modbus, "EditIntervalModbus", "1000", 360, 496, 49, 21, 7);
    label(modbus, "LabelmsIntervalleCycleModbus", "ms", 416, 504);

    // "Modbus/TCP"
    label(tcp, "LabelAdrEsclaveModbusTCP", "Adresse esclave (hexa) :", 8, 16);
    edit(tcp, "EditAdrEsclaveModbusTCP", "01", 128, 8, 25, 21, 3);
    label(tcp, "LabelNbTransacModbusTCP", "Nombre de transactions simultanées:", 208, 16);
    combo(tcp, "ComboBoxNbTransacModbusTCP", {"1", "2", "3"}, "1", 392, 8, 41, 21, 4);
    for (int n = 1; n <= 3; ++n) {
        const std::string s = std::to_string(n);
        auto name = [&s](const char* base) { return std::string(base) + s; };
        QGroupBox* g = group(tcp, name("GroupBoxTrameModbusTCP").c_str(), ("Trame n°" + s).c_str(), 8,
                             32 + (n - 1) * 152, 425, 145, n - 1);
        combo(g, name("ComboBoxSelectCommandeModbusTCP").c_str(), commandes, "Commande", 8, 16, 233, 21, 0);
        label(g, name("LabelAdressModbusTCP").c_str(), "Adresse (hexa) :", 8, 56);
        edit(g, name("EditAdressModbusTCP").c_str(), "", 88, 48, 65, 21, 1);
        label(g, name("LabelLongueurModbusTCP").c_str(), "Longueur:", 8, 88);
        edit(g, name("EditLongueurModbusTCP").c_str(), "", 88, 80, 65, 21, 2);
        label(g, name("LabelAdresseEcritureModbusTCP").c_str(), "Adresse écriture (hexa) :", 168, 56);
        edit(g, name("EditAdresseEcritureModbusTCP").c_str(), "", 288, 48, 65, 21, 3);
        label(g, name("LabelLongueurEcritureModbusTCP").c_str(), "Longueur écriture:", 168, 88);
        edit(g, name("EditLongueurEcritureModbusTCP").c_str(), "", 288, 80, 65, 21, 4);
        label(g, name("LabelDataModbusTCP").c_str(), "Data:", 8, 120);
        edit(g, name("EditDataModbusTCP").c_str(), "", 40, 112, 377, 21, 5);
    }
    edit(tcp, "EditNbRqErModbusTCP", "", 440, 8, 321, 21, 7);
    memo(tcp, "MemoResultatModbusTCP", 440, 32, 321, 337, 8);
    label(tcp, "LabelDernieresErreursModbusTCP", "Dernières erreurs:", 440, 376);
    memo(tcp, "MemoDernieresErreursModbusTCP", 440, 392, 321, 137, 9)->setMaximumBlockCount(kLignesErreursGardees);
    button(tcp, "Button1TrameModbusTCP", "Envoyer 1 seule trame", 8, 496, 129, 25, 5);
    check(tcp, "CheckBoxIntervalModbusTCP", "Mode cycle - Intervalle:", 224, 504, 129, 17, 10);
    edit(tcp, "EditIntervalModbusTCP", "1000", 360, 496, 49, 21, 6);
    label(tcp, "LabelmsIntervalleCycleModbusTCP", "ms", 416, 504);

    // A command is known by its exact label only. Qt's completer would finish a label in
    // place as it is typed and, on Enter, put the label of another letter case in its stead:
    // it proposes the labels in a list instead and leaves the text as typed.
    for (const char* nom : {"ComboBoxSelectCommandeModbus", "ComboBoxSelectCommandeModbusTCP1",
                            "ComboBoxSelectCommandeModbusTCP2", "ComboBoxSelectCommandeModbusTCP3"}) {
        QCompleter* c = findChild<QComboBox*>(nom)->completer();
        c->setCaseSensitivity(Qt::CaseSensitive);
        c->setCompletionMode(QCompleter::PopupCompletion);
    }

    // Frame boxes 2 and 3 and the write fields start hidden.
    for (const char* hidden : {"LabelAdresseEcritureModbus", "EditAdresseEcritureModbus", "LabelLongueurEcritureModbus",
                               "EditLongueurEcritureModbus", "GroupBoxTrameModbusTCP2", "GroupBoxTrameModbusTCP3"})
        findChild<QWidget*>(hidden)->setVisible(false);
    for (int n = 1; n <= 3; ++n)
        for (const char* base : {"LabelAdresseEcritureModbusTCP", "EditAdresseEcritureModbusTCP",
                                 "LabelLongueurEcritureModbusTCP", "EditLongueurEcritureModbusTCP"})
            findChild<QWidget*>(QString(base) + QString::number(n))->setVisible(false);

    for (int i = 0; i < 4; ++i)
        pages->widget(i)->setProperty(kTabOrder, i);
    QWidget* previous = nullptr;
    chainTabOrder(this, previous);
}

void TVaduDud::lierControles()
{
#define VANTREL_BIND_CONTROL(Type, Name)                                                                 \
    Name = findChild<Type*>(#Name);                                                                      \
    Q_ASSERT(Name != nullptr);
    VANTREL_CONTROLS(VANTREL_BIND_CONTROL)
#undef VANTREL_BIND_CONTROL
}

void TVaduDud::montrerPage(QWidget* page, bool visible)
{
    const int index = PageControl1->indexOf(page);
    page->setEnabled(visible);
    PageControl1->setTabEnabled(index, visible);
    PageControl1->setTabVisible(index, visible);
}

void TVaduDud::FormCreate()
{
    for (QWidget* page : {TabSheetModbusTCP, TabSheetModbus, TabSheetTerminal})
        PageControl1->setTabVisible(PageControl1->indexOf(page), false);
    GroupBoxConfigSocket->setVisible(true);
    GroupBoxTrameModbusTCP1->setVisible(true);
    GroupBoxTrameModbusTCP2->setVisible(false);
    GroupBoxTrameModbusTCP3->setVisible(false);
    for (QWidget* w : {static_cast<QWidget*>(EditAdresseEcritureModbusTCP1), static_cast<QWidget*>(LabelAdresseEcritureModbusTCP1),
                       static_cast<QWidget*>(EditAdresseEcritureModbusTCP2), static_cast<QWidget*>(LabelAdresseEcritureModbusTCP2),
                       static_cast<QWidget*>(EditAdresseEcritureModbusTCP3), static_cast<QWidget*>(LabelAdresseEcritureModbusTCP3),
                       static_cast<QWidget*>(EditAdresseEcritureModbus), static_cast<QWidget*>(LabelAdresseEcritureModbus),
                       static_cast<QWidget*>(LabelLongueurEcritureModbusTCP1), static_cast<QWidget*>(EditLongueurEcritureModbusTCP1),
                       static_cast<QWidget*>(LabelLongueurEcritureModbusTCP2), static_cast<QWidget*>(EditLongueurEcritureModbusTCP2),
                       static_cast<QWidget*>(LabelLongueurEcritureModbusTCP3), static_cast<QWidget*>(EditLongueurEcritureModbusTCP3),
                       static_cast<QWidget*>(LabelLongueurEcritureModbus), static_cast<QWidget*>(EditLongueurEcritureModbus)})
        w->setVisible(false);
}

void TVaduDud::FormCloseQuery(bool& /*canClose*/)
{
    if (ComPort.Connected())
        ComPort.SetConnected(false);
    if (SocketClient.Active())
        SocketClient.SetActive(false);
}

void TVaduDud::FormClose()
{
    if (ComPort.Connected())
        ComPort.SetConnected(false);
    if (SocketClient.Active())
        SocketClient.SetActive(false);
}

void TVaduDud::ButtonParamClick()
{
    ComPort.ShowSetupDialog();
}

bool TVaduDud::event(QEvent* event)
{
    // A cycle at 1 ms changes the results far more often than a screen shows them: an
    // update asked for within a frame of the last repaint waits for the next frame, and
    // every change made meanwhile is painted then, together.
    if (event->type() == QEvent::UpdateRequest) {
        if (derniereImage_.isValid() && derniereImage_.elapsed() < kDureeImageMs) {
            planifierImage();
            return true;
        }
        rattraperMemos();
        derniereImage_.start();
    }
    return QWidget::event(event);
}

void TVaduDud::planifierImage()
{
    if (imageSuivante_.isActive())
        return;
    const qint64 reste = derniereImage_.isValid() ? kDureeImageMs - derniereImage_.elapsed() : 0;
    imageSuivante_.start(static_cast<int>(std::max<qint64>(0, reste)));
}

void TVaduDud::image()
{
    rattraperMemos();
    derniereImage_.start();
    QEvent requete(QEvent::UpdateRequest);
    QWidget::event(&requete);
}

void TVaduDud::closeEvent(QCloseEvent* event)
{
    bool canClose = true;
    guard_([&] { FormCloseQuery(canClose); });
    if (!canClose) {
        event->ignore();
        return;
    }
    guard_([this] { FormClose(); });
    event->accept();
}

} // namespace vantrel
