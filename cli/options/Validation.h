#pragma once
// The window's checks on the requests of a command line, before any link opens.
#include "cli/options/Options.h"

#include <functional>
#include <string>

namespace vantrel::cli {

// Runs the checks of the window's page for the link: the slave address or unit identifier
// once, as the page does, then each request as a request form, over Modbus/TCP as frame n°1
// to n°3 by its place in its group of three. `ecrire` gets each line: the boxes' messages,
// each after a line naming the request they concern, and the conversion error of a
// quantity that is no integer. True when everything passed.
bool ValiderRequetes(const OptionsCli& options, const std::function<void(const std::string&)>& ecrire);

} // namespace vantrel::cli
