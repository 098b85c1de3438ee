// Sending once or in a cycle, and the response timers.
#include "app/Unit1.h"

#include "modbus/exchange/Transactions.h"
#include "modbus/text/Texte.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScopedValueRollback>

namespace vantrel {

namespace {

// As unticking the box does; setting the box from here runs no click handler.
void arreterCycle(QCheckBox* caseCycle, Timer& timer)
{
    caseCycle->setChecked(false);
    timer.SetEnabled(false);
}

} // namespace

// The fields are read before the validation opens any box: a box is modal, so they cannot
// change while it is open.
Envoi TVaduDud::EnvoyerTrameModbus()
{
    const QScopedValueRollback<bool> enCours(validationModbus_, true);
    return EnvoyerFormulaireModbus(etat, formulaireModbus(), signalements(), *this, emetteurSerie_);
}

// The frames of one step leave together, once the step has numbered, recorded and timed them.
Envoi TVaduDud::EnvoyerTramesModbusTCP()
{
    const QScopedValueRollback<bool> enCours(validationModbusTCP_, true);
    const auto fin = qScopeGuard([this] { emetteurSocket_.flush(); });
    return EnvoyerFormulaireModbusTCP(etat, formulaireModbusTCP(), signalements(), *this, emetteurSocket_);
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

void TVaduDud::EditTimeoutConnectionChange()
{
    // Each timer reads and converts the text afresh; a negative value wraps as unsigned.
    for (Timer* timer : TimersTimeoutConnection)
        timer->SetInterval(static_cast<uint32_t>(EntierDeTexte(Texte(EditTimeoutConnection))));
}

void TVaduDud::EditIntervalModbusChange()
{
    TimerModbus.SetInterval(static_cast<uint32_t>(EntierDeTexte(Texte(EditIntervalModbus))));
}

void TVaduDud::EditIntervalModbusTCPChange()
{
    TimerIntervalEnvoiTrame.SetInterval(static_cast<uint32_t>(EntierDeTexte(Texte(EditIntervalModbusTCP))));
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
    // The link mode at expiry decides which page reports; with none chosen, none does.
    if (etat.ModeSerie == 1 || etat.ModeSocket == 1)
        TimeoutReponse(etat, 1, *this);
    else
        TimerTimeoutConnection.SetEnabled(false);
}

void TVaduDud::TimerTimeoutConnection2Timer()
{
    TimeoutReponse(etat, 2, *this);
}

void TVaduDud::TimerTimeoutConnection3Timer()
{
    TimeoutReponse(etat, 3, *this);
}

} // namespace vantrel
