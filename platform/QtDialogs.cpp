#include "platform/QtDialogs.h"

#include <QMessageBox>
#include <QScopedValueRollback>

namespace vantrel {

void QtDialogs::MessageBox(const std::string& text)
{
    // Text and "OK" only: no icon, no title of our own.
    QMessageBox box(QMessageBox::NoIcon, QString(), QString::fromStdString(text), QMessageBox::NoButton, parent_);
    box.addButton("OK", QMessageBox::AcceptRole);
    box.exec();
}

void QtDialogs::ShowError(const std::string& text)
{
    // One error box at a time: errors raised by events that run while it is open (a
    // device streaming into a failing handler) would otherwise nest boxes without end.
    if (showingError_) {
        qWarning("%s", text.c_str());
        return;
    }
    const QScopedValueRollback<bool> showing(showingError_, true);
    QMessageBox box(QMessageBox::Critical, "Vantrel", QString::fromStdString(text), QMessageBox::NoButton, parent_);
    box.addButton("OK", QMessageBox::AcceptRole);
    box.exec();
}

} // namespace vantrel
