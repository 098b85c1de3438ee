#pragma once
// The kind of link the command line names, made for the run, which knows the interface only.
#include "cli/liens/Liaison.h"
#include "cli/options/Options.h"
#include "cli/protocole/Tramage.h"
#include "link/RequestSender.h"
#include "platform/Guard.h"

#include <cstdio>
#include <memory>

namespace vantrel::cli {

// The link the command line names, not yet open, its send steps restarting these timers.
std::unique_ptr<Liaison> CreerLiaison(
    const OptionsCli& options, const ResponseTimers& timers, std::FILE* erreurs, const Guard& garde);

// How the link frames requests and answers: Modbus/TCP (tcp, tls), RTU (rtu, rtutcp), Modbus
// ASCII (ascii, asciitcp) or Modbus/TCP over UDP (udp).
const Tramage& TramageDe(const OptionsCli& options);

} // namespace vantrel::cli
