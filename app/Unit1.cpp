#include "app/Unit1.h"

#include "modbus/request/Commande.h"
#include "widgets/ByteStreamView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStyleOption>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace vantrel {

namespace {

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
// paint and caret move shaped the paragraph afresh. Wrapping anywhere, plain advances (both
// set in the form) and keeping each paragraph's layout make a paste cost one pass.
void preparerMemoEnvoi(QPlainTextEdit* memo)
{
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
    : QWidget(parent)
    , ComPort(plateforme.comPort)
    , SocketClient(plateforme.socketClient)
    , TimerModbus(plateforme.timerModbus)
    , TimerIntervalEnvoiTrame(plateforme.timerIntervalEnvoiTrame)
    , TimersTimeoutConnection(plateforme.timersTimeoutConnection)
    , TimerTimeoutConnection(*TimersTimeoutConnection[0])
    , TimerTimeoutConnection2(*TimersTimeoutConnection[1])
    , TimerTimeoutConnection3(*TimersTimeoutConnection[2])
    , images_([this](int ms) { imageSuivante_.start(ms); })
    , dialogs_(plateforme.dialogs)
    , guard_(plateforme.dialogs)
    , link_(etat, plateforme.comPort, plateforme.socketClient)
    , terminal_(etat, link_)
    , emetteurSerie_(plateforme.comPort, TimersTimeoutConnection)
    , emetteurSocket_(plateforme.socketClient, TimersTimeoutConnection)
{
    // The desktop's sans font at the size the layout was drawn for (8 pt at 96 dpi), narrowed
    // to the width of the face it was drawn with: at its normal width every label that the
    // layout fits closely runs under the edit beside it. Qt takes a condensed face where the
    // family has one and narrows the glyphs otherwise.
    QFont font = QApplication::font();
    font.setPixelSize(11);
    font.setStretch(85);
    setFont(font);
    setupUi(this);
    // The form's place, which uic leaves out for a top-level form.
    setGeometry(QRect(QPoint(41, 35), size()));

    imageSuivante_.setSingleShot(true);
    imageSuivante_.setTimerType(Qt::PreciseTimer);
    connect(&imageSuivante_, &QTimer::timeout, this, [this] { guard_([this] { images_.tick(); }); });
    connect(&images_, &FrameThrottle::frameDue, this, [this] {
        QEvent requete(QEvent::UpdateRequest);
        QWidget::event(&requete);
    });

    completerControles();
    lierLien();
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
    TimerModbus.OnTimer = nullptr;
    TimerIntervalEnvoiTrame.OnTimer = nullptr;
    for (Timer* t : TimersTimeoutConnection)
        t->OnTimer = nullptr;
}

// What the form cannot say: sizes that follow the font at hand, pixel font sizes, a colour
// taken from the style, and the command labels, which are the core's.
void TVaduDud::completerControles()
{
    // Labels take the size of their caption. A radio button or check box: its indicator takes
    // more room here than in the layout's own style, so the box grows to the right until its
    // caption is whole.
    for (QLabel* label : findChildren<QLabel*>())
        label->adjustSize();
    for (QAbstractButton* box : findChildren<QAbstractButton*>()) {
        if (qobject_cast<QRadioButton*>(box) || qobject_cast<QCheckBox*>(box))
            box->resize(std::max(box->width(), box->sizeHint().width()), box->height());
    }
    auto taillePixels = [](QLabel* label, int px) {
        QFont f = label->font();
        f.setPixelSize(px);
        label->setFont(f);
        label->adjustSize();
    };
    for (QLabel* label : {IpLabel, PortLabel})
        taillePixels(label, 13);
    for (QLabel* label : {Point1, Point2, Point3})
        taillePixels(label, 19);

    // The serial box is opaque, so that it hides the socket box while both are shown (at
    // start), filled with what the page shows around it.
    QPalette fond = GroupBoxConfigSerie->palette();
    fond.setColor(QPalette::Window, couleurDesPages(PageControl1));
    GroupBoxConfigSerie->setPalette(fond);

    preparerMemoEnvoi(MemoSend);

    // A command is known by its exact label only, as the core spells it. Qt's completer would
    // finish a label in place as it is typed and, on Enter, put the label of another letter
    // case in its stead: it proposes the labels in a list instead and leaves the text as typed.
    QStringList commandes;
    for (std::string_view libelle : LibellesCommandes)
        commandes << QString::fromUtf8(libelle.data(), static_cast<qsizetype>(libelle.size()));
    for (QComboBox* combo : {ComboBoxSelectCommandeModbus, ComboBoxSelectCommandeModbusTCP1,
             ComboBoxSelectCommandeModbusTCP2, ComboBoxSelectCommandeModbusTCP3}) {
        // The form's text ("Commande") is no label: no item is chosen.
        const QString texte = combo->currentText();
        combo->addItems(commandes);
        combo->setCurrentIndex(commandes.indexOf(texte));
        combo->setEditText(texte);
        QCompleter* c = combo->completer();
        c->setCaseSensitivity(Qt::CaseSensitive);
        c->setCompletionMode(QCompleter::PopupCompletion);
    }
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
    for (QWidget* w :
        {static_cast<QWidget*>(EditAdresseEcritureModbusTCP1), static_cast<QWidget*>(LabelAdresseEcritureModbusTCP1),
            static_cast<QWidget*>(EditAdresseEcritureModbusTCP2), static_cast<QWidget*>(LabelAdresseEcritureModbusTCP2),
            static_cast<QWidget*>(EditAdresseEcritureModbusTCP3), static_cast<QWidget*>(LabelAdresseEcritureModbusTCP3),
            static_cast<QWidget*>(EditAdresseEcritureModbus), static_cast<QWidget*>(LabelAdresseEcritureModbus),
            static_cast<QWidget*>(LabelLongueurEcritureModbusTCP1),
            static_cast<QWidget*>(EditLongueurEcritureModbusTCP1),
            static_cast<QWidget*>(LabelLongueurEcritureModbusTCP2),
            static_cast<QWidget*>(EditLongueurEcritureModbusTCP2),
            static_cast<QWidget*>(LabelLongueurEcritureModbusTCP3),
            static_cast<QWidget*>(EditLongueurEcritureModbusTCP3), static_cast<QWidget*>(LabelLongueurEcritureModbus),
            static_cast<QWidget*>(EditLongueurEcritureModbus)})
        w->setVisible(false);
}

void TVaduDud::FormCloseQuery(bool& /*canClose*/)
{
    link_.closeAll();
}

void TVaduDud::FormClose()
{
    link_.closeAll();
}

void TVaduDud::ButtonParamClick()
{
    ComPort.ShowSetupDialog();
}

bool TVaduDud::event(QEvent* event)
{
    if (event->type() == QEvent::UpdateRequest && !images_.admit())
        return true;
    return QWidget::event(event);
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
    // What waits for the next display frame is in the controls when the window goes.
    guard_([this] { images_.flush(); });
    event->accept();
}

} // namespace vantrel
