// What the window's widgets do on screen and under the keyboard, where Qt's defaults differ
// from what the window needs: the serial box hiding the socket box, Tab leaving the memos,
// the command completer, the setup dialog's port list.
#include "platform/SetupDialog.h"
#include "tests/support/Fenetre.h"
#include "widgets/ByteStreamView.h"

#include <QApplication>
#include <QGroupBox>
#include <QImage>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// Shows the window and gives it the keyboard.
void montrerActive(TVaduDud& f)
{
    f.show();
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
}

TEST(Widgets, AtStartTheSerialBoxHidesTheSocketBoxBehindIt)
{
    FausseFenetre t;
    montrerActive(t.f());
    auto* serie = t.w("GroupBoxConfigSerie");
    ASSERT_EQ(serie->geometry(), t.w("GroupBoxConfigSocket")->geometry());
    ASSERT_TRUE(t.w("GroupBoxConfigSocket")->isVisible());
    // The page shows, where the two boxes lie, exactly what the serial box draws alone:
    // neither the socket caption nor the white of the IP fields comes through.
    const QImage page = t.w("TabConfig")->grab(serie->geometry()).toImage();
    const QImage seule = serie->grab().toImage();
    ASSERT_EQ(page.size(), seule.size());
    EXPECT_TRUE(page.convertToFormat(QImage::Format_RGB32) == seule.convertToFormat(QImage::Format_RGB32));
    const QRect ip4 = t.w("IpEdit4")->geometry();
    EXPECT_NE(page.pixelColor(ip4.center()), t.w("IpEdit4")->palette().color(QPalette::Base));

    // Once the socket mode is chosen its box shows, fields included.
    t.cliquer("RadioButtonLiaisonSocket");
    QCoreApplication::processEvents();
    const QImage socket = t.w("TabConfig")->grab(serie->geometry()).toImage();
    EXPECT_EQ(socket.pixelColor(t.w("IpEdit4")->geometry().center()), t.w("IpEdit4")->palette().color(QPalette::Base));
}

struct MemoCase {
    const char* memo;
    bool serie; // on a page the serial link shows; else the Modbus/TCP page
};

class TabulationMemos : public testing::TestWithParam<MemoCase> {};

TEST_P(TabulationMemos, TabMovesTheFocusOnAndTypesNothing)
{
    const auto& c = GetParam();
    FausseFenetre t;
    t.connecter(c.serie);
    montrerActive(t.f());
    QWidget* memo = t.w(c.memo);
    auto* pages = t.w<QTabWidget>("PageControl1");
    pages->setCurrentWidget(memo->parentWidget());
    memo->setFocus();
    ASSERT_TRUE(memo->hasFocus());
    auto* texte = qobject_cast<QPlainTextEdit*>(memo);
    if (texte)
        texte->setPlainText("(0x0010) - 0xCAFE");

    QTest::keyClick(memo, Qt::Key_Tab);
    EXPECT_FALSE(memo->hasFocus());
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->window(), &t.f());
    if (texte) {
        EXPECT_EQ(texte->toPlainText().toStdString(), "(0x0010) - 0xCAFE");
    }

    // And Shift+Tab moves back into it, and out again the other way.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(memo->hasFocus());
    QTest::keyClick(memo, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_FALSE(memo->hasFocus());
    if (texte) {
        EXPECT_EQ(texte->toPlainText().toStdString(), "(0x0010) - 0xCAFE");
    }
}

INSTANTIATE_TEST_SUITE_P(Table, TabulationMemos,
    testing::Values(MemoCase{"MemoReceive", true}, MemoCase{"MemoReceiveAscii", true}, MemoCase{"MemoSend", true},
        MemoCase{"MemoResultatModbus", true}, MemoCase{"MemoDernieresErreursModbus", true},
        MemoCase{"MemoResultatModbusTCP", false}, MemoCase{"MemoDernieresErreursModbusTCP", false}),
    [](const auto& info) { return std::string(info.param.memo); });

TEST(Widgets, TheCommandCompleterLeavesWhatIsTyped)
{
    FausseFenetre t;
    t.connecterSerie();
    montrerActive(t.f());
    t.w<QTabWidget>("PageControl1")->setCurrentWidget(t.w("TabSheetModbus"));
    auto* combo = t.w<QComboBox>("ComboBoxSelectCommandeModbus");
    QLineEdit* edit = combo->lineEdit();
    struct Saisie {
        QString texte;
        bool commande03;
    };
    for (const Saisie& s : {Saisie{"03 (0x03) read holding registers", false}, Saisie{"03 (0x03) Read", false},
             Saisie{"03 (0x03) Read Holding Registers", true}}) {
        edit->setFocus();
        edit->clear();
        QTest::keyClicks(edit, s.texte);
        EXPECT_EQ(combo->currentText().toStdString(), s.texte.toStdString());
        QTest::keyClick(edit, Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_EQ(combo->currentText().toStdString(), s.texte.toStdString());
        // A read of holding registers has no data field; a text that is no command has one.
        EXPECT_EQ(t.w("EditDataModbus")->isHidden(), s.commande03) << s.texte.toStdString();
        QTest::keyClick(edit, Qt::Key_Escape);
    }
}

TEST(Widgets, TheSetupPortListShowsAWholeDevicePath)
{
    FenetreReelle t;
    const QString chemin = "/tmp/vantrel-try.XXXXXX/vantrel-tty";
    bool vu = false;
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = qobject_cast<SetupDialog*>(w);
            if (!d)
                continue;
            QLineEdit* edit = d->findChild<QComboBox*>("PortList")->lineEdit();
            edit->setFocus();
            edit->selectAll();
            QTest::keyClicks(edit, chemin);
            // The whole path fits: going from its end to its start scrolls nothing.
            auto caret = [edit] { return edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x(); };
            const int fin = caret();
            edit->home(false);
            const int debut = caret();
            EXPECT_EQ(edit->text().toStdString(), chemin.toStdString());
            EXPECT_NEAR(fin - debut, edit->fontMetrics().horizontalAdvance(chemin), 2);
            EXPECT_LT(fin, edit->width());
            vu = true;
            d->findChild<QAbstractButton*>("Cancel")->click();
        }
    });
    t.cliquer("ButtonParam");
    EXPECT_TRUE(vu);
}

} // namespace
