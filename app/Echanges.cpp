// Sending once or in a cycle, and the response timers.
#include "app/Unit1.h"

#include "modbus/exchange/Transactions.h"
#include "modbus/text/Texte.h"

#include <QCheckBox>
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

// A page's link and the three response timers, as the core's send steps drive them.
class LiaisonFenetre final : public Liaison {
public:
    LiaisonFenetre(TVaduDud& fenetre, bool (TVaduDud::*envoyerHexa)(const std::string&))
        : fenetre_(fenetre)
        , envoyerHexa_(envoyerHexa)
    {}
    bool EnvoyerHexa(const std::string& requete) override { return (fenetre_.*envoyerHexa_)(requete); }
    void RedemarrerTimer(int k) override
    {
        Timer* const timers[]
            = {&fenetre_.TimerTimeoutConnection, &fenetre_.TimerTimeoutConnection2, &fenetre_.TimerTimeoutConnection3};
        if (k >= 1 && k <= 3)
            redemarrer(*timers[k - 1]);
    }

private:
    TVaduDud& fenetre_;
    bool (TVaduDud::*envoyerHexa_)(const std::string&);
};

} // namespace

// The link mode of the radio buttons decides which page entry 1 reports on.
bool TVaduDud::modeSerie() const
{
    return RadioButtonLiasonSerie->isChecked();
}

// The fields are read before the validation opens any box: a box is modal, so they cannot
// change while it is open.
Envoi TVaduDud::EnvoyerTrameModbus()
{
    const QScopedValueRollback<bool> enCours(validationModbus_, true);
    LiaisonFenetre liaison(*this, &TVaduDud::EnvoyerHexaSerie);
    return vantrel::EnvoyerTrameModbus(etat, formulaireModbus(), modeSerie(), signalements(), *this, liaison);
}

Envoi TVaduDud::EnvoyerTramesModbusTCP()
{
    const QScopedValueRollback<bool> enCours(validationModbusTCP_, true);
    LiaisonFenetre liaison(*this, &TVaduDud::EnvoyerHexaSocket);
    return vantrel::EnvoyerTramesModbusTCP(etat, formulaireModbusTCP(), modeSerie(), signalements(), *this, liaison);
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
    TimerTimeoutConnection.SetInterval(static_cast<uint32_t>(StrToInt(Texte(EditTimeoutConnection))));
    TimerTimeoutConnection2.SetInterval(static_cast<uint32_t>(StrToInt(Texte(EditTimeoutConnection))));
    TimerTimeoutConnection3.SetInterval(static_cast<uint32_t>(StrToInt(Texte(EditTimeoutConnection))));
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
