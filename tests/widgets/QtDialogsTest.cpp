// The program's own boxes, offscreen: the request boxes, and the top-level error display,
// which shows one error box at a time.
#include "platform/QtDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vantrel {
namespace {

// What a box looked like when it showed.
struct Vue {
    QString titre;
    QString texte;
    QMessageBox::Icon icone = QMessageBox::NoIcon;
    QStringList boutons;
};

// Notes every message box shown, and how many were open at once.
class Temoin : public QObject {
public:
    std::vector<Vue> montrees;
    int ouvertesAuPlus = 0;

    Temoin() { qApp->installEventFilter(this); }
    ~Temoin() override { qApp->removeEventFilter(this); }

    static int ouvertes()
    {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            n += qobject_cast<QMessageBox*>(w) && w->isVisible();
        return n;
    }

protected:
    bool eventFilter(QObject* objet, QEvent* e) override
    {
        auto* boite = qobject_cast<QMessageBox*>(objet);
        if (e->type() == QEvent::Show && boite) {
            Vue v{boite->windowTitle(), boite->text(), boite->icon(), {}};
            for (QAbstractButton* b : boite->buttons())
                v.boutons << b->text();
            montrees.push_back(v);
            ouvertesAuPlus = std::max(ouvertesAuPlus, ouvertes());
        }
        return false;
    }
};

// Once a box holding `texte` is the active modal window, runs `pendant` inside its event
// loop, then clicks its "OK". Looks a bounded number of times.
class Lecteur : public QObject {
public:
    Lecteur(QString texte, std::function<void()> pendant = {})
        : texte_(std::move(texte))
        , pendant_(std::move(pendant))
    {
        connect(&essais_, &QTimer::timeout, this, [this] { essayer(); });
        essais_.start(5);
    }
    bool lue = false;

private:
    void essayer()
    {
        auto* boite = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (++tentatives_ > 1000 || (boite && boite->text() == texte_))
            essais_.stop();
        if (!boite || boite->text() != texte_)
            return;
        lue = true;
        const QPointer<QMessageBox> garde(boite);
        if (pendant_)
            pendant_();
        if (garde && !garde->buttons().isEmpty())
            garde->buttons().front()->click();
    }

    QString texte_;
    std::function<void()> pendant_;
    QTimer essais_;
    int tentatives_ = 0;
};

// Closes at once any box but the one holding `garder`: a box opened where none should be
// shows in the count without hanging the test.
class Balai : public QObject {
public:
    explicit Balai(QString garder)
        : garder_(std::move(garder))
    {
        connect(&passages_, &QTimer::timeout, this, [this] {
            auto* boite = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (boite && boite->text() != garder_)
                boite->done(0);
        });
        passages_.start(5);
    }

private:
    QString garder_;
    QTimer passages_;
};

// Warnings go to the log; collected here instead.
std::vector<std::string>* avertissements = nullptr;

void noterAvertissement(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (avertissements && type == QtWarningMsg)
        avertissements->push_back(message.toStdString());
}

TEST(QtDialogs, ARequestBoxHasTheTextAndOKOnly)
{
    Temoin temoin;
    QtDialogs dialogs;
    Lecteur lecteur("(Modbus) Adresse non valide !!!");
    dialogs.MessageBox("(Modbus) Adresse non valide !!!");
    EXPECT_TRUE(lecteur.lue);
    ASSERT_EQ(temoin.montrees.size(), 1u);
    EXPECT_EQ(temoin.montrees[0].titre, "");
    EXPECT_EQ(temoin.montrees[0].texte, "(Modbus) Adresse non valide !!!");
    EXPECT_EQ(temoin.montrees[0].icone, QMessageBox::NoIcon);
    EXPECT_EQ(temoin.montrees[0].boutons, QStringList{"OK"});
}

TEST(QtDialogs, ErrorsRaisedWhileAnErrorBoxIsOpenGoToTheLogInsteadOfAnotherBox)
{
    Temoin temoin;
    std::vector<std::string> log;
    avertissements = &log;
    const QtMessageHandler avant = qInstallMessageHandler(noterAvertissement);
    QtDialogs dialogs;

    // A device streaming into a failing handler: two more errors while the first box is read.
    std::vector<int> ouvertesPendant;
    Lecteur premiere("'x' n'est pas une valeur entière correcte", [&] {
        const Balai balai("'x' n'est pas une valeur entière correcte");
        dialogs.ShowError("'y' n'est pas une valeur entière correcte");
        ouvertesPendant.push_back(Temoin::ouvertes());
        dialogs.ShowError("Erreur socket asynchrone 104");
        ouvertesPendant.push_back(Temoin::ouvertes());
    });
    dialogs.ShowError("'x' n'est pas une valeur entière correcte");
    EXPECT_TRUE(premiere.lue);

    // Once it is closed, the next error has its box again.
    Lecteur suivante("Erreur socket asynchrone 111");
    dialogs.ShowError("Erreur socket asynchrone 111");
    EXPECT_TRUE(suivante.lue);

    qInstallMessageHandler(avant);
    avertissements = nullptr;
    // Only ours: the offscreen platform has its own warnings.
    std::erase_if(log, [](const std::string& ligne) {
        return ligne.find("n'est pas une valeur") == std::string::npos && ligne.rfind("Erreur socket", 0) != 0;
    });

    EXPECT_EQ(ouvertesPendant, (std::vector<int>{1, 1}));
    EXPECT_EQ(temoin.ouvertesAuPlus, 1);
    ASSERT_EQ(temoin.montrees.size(), 2u);
    EXPECT_EQ(temoin.montrees[0].texte, "'x' n'est pas une valeur entière correcte");
    EXPECT_EQ(temoin.montrees[0].titre, "Vantrel");
    EXPECT_EQ(temoin.montrees[0].icone, QMessageBox::Critical);
    EXPECT_EQ(temoin.montrees[0].boutons, QStringList{"OK"});
    EXPECT_EQ(temoin.montrees[1].texte, "Erreur socket asynchrone 111");
    EXPECT_EQ(
        log, (std::vector<std::string>{"'y' n'est pas une valeur entière correcte", "Erreur socket asynchrone 104"}));
}

} // namespace
} // namespace vantrel
