// A cycle whose fields fail validation, with the program's own modal boxes and real timers.
// A box runs an event loop of its own, so the cycle keeps ticking while it is open: those
// ticks must not open boxes on top of it, and closing it must stop the cycle, or the boxes
// come back faster than anyone can close them.
#include "tests/support/Fenetre.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// The links in memory (validation fails, so nothing is ever sent), real timers, real boxes.
using FenetreBoites = Fenetre<FakeSerialPort, FakeClientSocket, PreciseTimer, QtDialogs>;

// Counts the boxes shown and how many were open at once; closes each after a while, as a
// user reading it would.
class Lecteur : public QObject {
public:
    int montrees = 0;
    int ouvertesAuPlus = 0;

    explicit Lecteur(int lectureMs)
        : lectureMs_(lectureMs)
    {
        qApp->installEventFilter(this);
        QObject::connect(&surveillance_, &QTimer::timeout, this, [this] { fermerLues(); });
        surveillance_.start(5);
    }
    ~Lecteur() override { qApp->removeEventFilter(this); }

    bool uneOuverte() const { return ouvertes() > 0; }

protected:
    bool eventFilter(QObject* objet, QEvent* e) override
    {
        if (e->type() == QEvent::Show) {
            if (auto* boite = qobject_cast<QMessageBox*>(objet)) {
                ++montrees;
                boite->setProperty("ouverteDepuis", QDateTime::currentMSecsSinceEpoch());
                ouvertesAuPlus = std::max(ouvertesAuPlus, ouvertes());
            }
        }
        return false;
    }

private:
    static int ouvertes()
    {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            n += qobject_cast<QMessageBox*>(w) && w->isVisible();
        return n;
    }
    void fermerLues()
    {
        if (auto* boite = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            if (QDateTime::currentMSecsSinceEpoch() - boite->property("ouverteDepuis").toLongLong() >= lectureMs_)
                boite->accept();
        }
    }

    int lectureMs_;
    QTimer surveillance_;
};

struct CasBoites {
    const char* nom;
    bool tcp;
    const char* adresse;
    const char* longueur;
};

class CycleBoites : public testing::TestWithParam<CasBoites> {};

TEST_P(CycleBoites, OneBoxAtATimeAndClosingItStopsTheCycle)
{
    const CasBoites& c = GetParam();
    FenetreBoites t;
    t.cliquer("ButtonConnect");
    ASSERT_TRUE(t.comPort.Connected());
    t.remplir(c.tcp ? Formulaire::tcp(1) : Formulaire::serie(), {Lecture03, c.adresse, c.longueur});
    const char* intervalle = c.tcp ? "EditIntervalModbusTCP" : "EditIntervalModbus";
    const char* caseCycle = c.tcp ? "CheckBoxIntervalModbusTCP" : "CheckBoxIntervalModbus";
    Timer& cycle = c.tcp ? static_cast<Timer&>(t.timerIntervalEnvoiTrame) : t.timerModbus;
    t.taper(intervalle, "10");

    // Each box stays open for 30 intervals.
    Lecteur lecteur(300);
    t.cliquer(caseCycle);
    ASSERT_TRUE(QTest::qWaitFor([&] { return lecteur.montrees > 0; }, 3000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !cycle.Enabled() && !lecteur.uneOuverte(); }, 3000));
    QTest::qWait(200);

    EXPECT_EQ(lecteur.montrees, 1);
    EXPECT_EQ(lecteur.ouvertesAuPlus, 1);
    EXPECT_FALSE(t.w<QCheckBox>(caseCycle)->isChecked());
    EXPECT_EQ(t.f().etat.NumeroTransaction, "0x0000");
    EXPECT_EQ(t.comPort.written, "");
}

INSTANTIATE_TEST_SUITE_P(Table, CycleBoites,
    testing::Values(CasBoites{"serial_empty_address", false, "", "1"},
        CasBoites{"serial_quantity_not_an_integer", false, "0000", "abc"},
        CasBoites{"socket_empty_address", true, "", "1"},
        CasBoites{"socket_quantity_not_an_integer", true, "0000", "abc"}),
    [](const auto& info) { return std::string(info.param.nom); });

} // namespace
