#pragma once
// vantrel-cli listen: the bus monitor in Qt's event loop. It opens the serial line to listen only
// (QtSerialLine::setListenOnly: a read-only descriptor, DTR and RTS left alone), hands each read
// with its moment to the monitor's core (cli/moniteur), and writes what the core makes of it:
// the window's kind of lines or JSON Lines on the output, --trace and --pcap through the tap on
// the wire (Ecoute), the counters line at the end. There is no Emetteur, no send step, no plan:
// nothing here can send.
#include "cli/deroulement/Ecoute.h"
#include "cli/moniteur/Moniteur.h"
#include "cli/moniteur/RenduEcoute.h"
#include "cli/options/Options.h"
#include "cli/sorties/Latences.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/QtSerialLine.h"

#include <QTimer>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace vantrel::cli {

class Surveillance final : private Dialogs {
public:
    Surveillance(const OptionsCli& options, std::FILE* sortie, std::FILE* erreurs);
    ~Surveillance() override;
    Surveillance(const Surveillance&) = delete;
    Surveillance& operator=(const Surveillance&) = delete;

    // Listens until Arreter or --duration in the running QCoreApplication's event loop, and
    // returns the exit status: 0, whatever was heard; 1 when the line was lost or a record
    // stopped taking bytes; 2 when the line does not open or a record's file cannot be made.
    int Executer();
    // Ctrl-C, SIGTERM: what is held is written, then the counters line.
    void Arreter();

private:
    // Dialogs, for the guard: on the error output.
    void MessageBox(const std::string& text) override;
    void ShowError(const std::string& text) override;
    // "vantrel-cli: LIGNE" on the error output, made safe for a terminal.
    void dire(const std::string& ligne);

    bool ouvrir();
    // Bytes are waiting: each read goes to the monitor with its moment; prendre reads even at
    // the end.
    void lire();
    void prendre();
    void ecrire(std::vector<moniteur::Evenement>&& evenements);
    void reveiller();
    void finir(int statut);
    moniteur::Moment maintenant() const;

    const OptionsCli& options_;
    std::string erreurEcoute_;
    std::unique_ptr<Ecoute> ecoute_;
    std::FILE* sortie_;
    std::FILE* erreurs_;
    Guard garde_;
    QtSerialLine port_;
    moniteur::ContexteRendu contexte_;
    std::unique_ptr<moniteur::Moniteur> moniteur_;
    Latences latences_;
    QTimer reveil_;
    QTimer duree_;
    std::vector<uint8_t> lus_;
    std::string texte_;
    bool fini_ = false;
    int statut_ = 0;
};

} // namespace vantrel::cli
