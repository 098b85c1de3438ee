// Sending once or in a cycle, and the response timers.
#include "app/Unit1.h"

#include "modbus/exchange/Transactions.h"
#include "modbus/request/Commande.h"
#include "modbus/text/Texte.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QScopedValueRollback>

namespace vantrel {

namespace {

// Restarted by disabling and enabling, so the countdown starts again from the full interval.
void redemarrer(Timer& timer)
{
    timer.SetEnabled(false);
    timer.SetEnabled(true);
}

// As unticking the box does; setting the box from here runs no click handler.
void arreterCycle(QCheckBox* caseCycle, Timer& timer)
{
    caseCycle->setChecked(false);
    timer.SetEnabled(false);
}

} // namespace

// The link mode of the radio buttons decides which page entry 1 reports on.
bool TVaduDud::modeSerie() const
{
    return RadioButtonLiasonSerie->isChecked();
}

// Runs a page's validation. A quantity that is no integer ends it with the conversion
// error, shown at once in the top-level display: the step ends then as after a failed
// check, and a cycle stops on either.
bool TVaduDud::valider(bool& enCours, bool (TVaduDud::*verifier)())
{
    const QScopedValueRollback<bool> ouverte(enCours, true);
    try {
        return (this->*verifier)();
    } catch (const ConversionError& e) {
        guard_.show(e.what());
        return false;
    }
}

Envoi TVaduDud::EnvoyerTrameModbus()
{
    if (!valider(validationModbus_, &TVaduDud::VerifierTrameModbus))
        return Envoi::Invalide;
    const std::string requete = ConstruireTrameModbus();
    SignalerRequetesRemplacees(etat, 1, modeSerie(), *this);
    AvancerNumeroTransaction(etat);
    etat.TransactionsEnCours[0] = {etat.NumeroTransaction, requete};
    if (!EnvoyerHexaSerie(requete))
        return Envoi::Refuse;
    RequeteEnvoyee(etat, 1);
    redemarrer(TimerTimeoutConnection);
    return Envoi::Envoye;
}

Envoi TVaduDud::EnvoyerTramesModbusTCP()
{
    if (!valider(validationModbusTCP_, &TVaduDud::VerifierTramesModbusTCP))
        return Envoi::Invalide;
    // Nothing runs between here and the frames, so this is the count each frame reads again.
    SignalerRequetesRemplacees(etat, NombreTramesActives(ComboBoxNbTransacModbusTCP->currentText().toStdString()),
                               modeSerie(), *this);
    bool refuse = false;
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
            refuse = true;
        redemarrer(*timers[n - 1]);
    }
    return refuse ? Envoi::Refuse : Envoi::Envoye;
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

// A tick while the page's boxes are open would open more on top of them, faster than they
// can be closed; a tick whose validation fails stops the cycle until the user fixes the
// fields and checks the box again.
void TVaduDud::TimerModbusTimer()
{
    if (validationModbus_)
        return;
    if (EnvoyerTrameModbus() == Envoi::Invalide)
        arreterCycle(CheckBoxIntervalModbus, TimerModbus);
}

void TVaduDud::TimerIntervalEnvoiTrameTimer()
{
    if (validationModbusTCP_)
        return;
    if (EnvoyerTramesModbusTCP() == Envoi::Invalide)
        arreterCycle(CheckBoxIntervalModbusTCP, TimerIntervalEnvoiTrame);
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
