// Sending once or in a cycle, and the response timers.
#include "app/Unit1.h"

#include "modbus/exchange/Transactions.h"
#include "modbus/request/Commande.h"
#include "modbus/text/Texte.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

namespace vantrel {

namespace {

// Restarted by disabling and enabling, so the countdown starts again from the full interval.
void redemarrer(Timer& timer)
{
    timer.SetEnabled(false);
    timer.SetEnabled(true);
}

} // namespace

// The link mode of the radio buttons decides which page entry 1 reports on.
bool TVaduDud::modeSerie() const
{
    return RadioButtonLiasonSerie->isChecked();
}

bool TVaduDud::EnvoyerTrameModbus()
{
    if (!VerifierTrameModbus())
        return false;
    const std::string requete = ConstruireTrameModbus();
    SignalerRequetesRemplacees(etat, 1, modeSerie(), *this);
    AvancerNumeroTransaction(etat);
    etat.TransactionsEnCours[0] = {etat.NumeroTransaction, requete};
    if (!EnvoyerHexaSerie(requete))
        return false;
    RequeteEnvoyee(etat, 1);
    redemarrer(TimerTimeoutConnection);
    return true;
}

bool TVaduDud::EnvoyerTramesModbusTCP()
{
    bool resultat = true;
    if (!VerifierTramesModbusTCP())
        return false;
    // Nothing runs between here and the frames, so this is the count each frame reads again.
    SignalerRequetesRemplacees(etat, NombreTramesActives(ComboBoxNbTransacModbusTCP->currentText().toStdString()),
                               modeSerie(), *this);
    Timer* const timers[] = {&TimerTimeoutConnection, &TimerTimeoutConnection2, &TimerTimeoutConnection3};
    for (int n = 1; n <= 3; ++n) {
        // The frame count is read afresh before frames 2 and 3.
        if (n > 1 && NombreTramesActives(ComboBoxNbTransacModbusTCP->currentText().toStdString()) < n)
            break;
        const std::string requete = ConstruireTrameModbusTCP(n);
        AvancerNumeroTransaction(etat);
        etat.TransactionsEnCours[static_cast<size_t>(n - 1)] = {etat.NumeroTransaction, requete};
        if (EnvoyerHexaSocket(requete))
            RequeteEnvoyee(etat, n);
        else
            resultat = false;
        redemarrer(*timers[n - 1]);
    }
    return resultat;
}

void TVaduDud::Button1TrameModbusClick()
{
    EnvoyerTrameModbus();
}

void TVaduDud::Button1TrameModbusTCPClick()
{
    EnvoyerTramesModbusTCP();
}

void TVaduDud::CheckBoxIntervalModbusClick()
{
    TimerModbus.SetEnabled(CheckBoxIntervalModbus->isChecked());
}

void TVaduDud::CheckBoxIntervalModbusTCPClick()
{
    TimerIntervalEnvoiTrame.SetEnabled(CheckBoxIntervalModbusTCP->isChecked());
}

void TVaduDud::EditIntervalModbusChange()
{
    TimerModbus.SetInterval(static_cast<uint32_t>(StrToInt(Texte(EditIntervalModbus))));
}

void TVaduDud::EditIntervalModbusTCPChange()
{
    TimerIntervalEnvoiTrame.SetInterval(static_cast<uint32_t>(StrToInt(Texte(EditIntervalModbusTCP))));
}

void TVaduDud::TimerModbusTimer()
{
    EnvoyerTrameModbus();
}

void TVaduDud::TimerIntervalEnvoiTrameTimer()
{
    EnvoyerTramesModbusTCP();
}

void TVaduDud::TimerTimeoutConnectionTimer()
{
    // The link mode at expiry decides which page reports.
    if (RadioButtonLiasonSerie->isChecked())
        TimeoutReponse(etat, 1, true, *this);
    else if (RadioButtonLiaisonSocket->isChecked())
        TimeoutReponse(etat, 1, false, *this);
    else
        TimerTimeoutConnection.SetEnabled(false);
}

void TVaduDud::TimerTimeoutConnection2Timer()
{
    TimeoutReponse(etat, 2, false, *this);
}

void TVaduDud::TimerTimeoutConnection3Timer()
{
    TimeoutReponse(etat, 3, false, *this);
}

} // namespace vantrel
