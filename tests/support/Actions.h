#pragma once
// What a test does to a window, the way a person would: find a control by its name, type,
// pick, click, read. Shared by every window fixture through CRTP (the fixture has `fenetre`).
#include "app/Unit1.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>

#include <string>

namespace vantrel::test {

template <class Fixture>
struct Actions {
    TVaduDud& f() { return *self().fenetre; }
    template <class T = QWidget>
    T* w(const char* name)
    {
        return f().template findChild<T*>(name);
    }
    // Types into an edit (runs its change handler, as typing does).
    void taper(const char* edit, const QString& text) { w<QLineEdit>(edit)->setText(text); }
    void choisir(const char* combo, const QString& text) { w<QComboBox>(combo)->setEditText(text); }
    void cliquer(const char* button) { w<QAbstractButton>(button)->click(); }
    QString texte(const char* edit) { return w<QLineEdit>(edit)->text(); }
    QString memo(const char* name) { return w<QPlainTextEdit>(name)->toPlainText(); }
    QString titre() { return f().windowTitle(); }
    bool ongletVisible(const char* page)
    {
        auto* pages = w<QTabWidget>("PageControl1");
        return pages->isTabVisible(pages->indexOf(w(page)));
    }
    // Opens the serial link on a device path.
    void connecterSerie(const std::string& chemin)
    {
        ComSettings s = f().ComPort.Settings();
        s.port = chemin;
        f().ComPort.SetSettings(s);
        cliquer("ButtonConnect");
    }
    // Starts a socket connection to 127.0.0.1 at this port.
    void connecterSocket(int port)
    {
        cliquer("RadioButtonLiaisonSocket");
        taper("IpEdit1", "127");
        taper("IpEdit2", "0");
        taper("IpEdit3", "0");
        taper("IpEdit4", "1");
        taper("PortEdit", QString::number(port));
        cliquer("ButtonConnect");
    }

private:
    Fixture& self() { return static_cast<Fixture&>(*this); }
};

} // namespace vantrel::test
