#pragma once
// The PDU handling: a decoded request in, the answer out, as Modbus has it
// (the quantity checked before the address, the ranges, the misbehaving addresses), but for the
// faults that bend the PDU itself (wrong-exception, no-quantity-check, partial-straddle,
// bad-byte-count, slow-fc). libmodbus answers what it serves over the tables, once the checks
// are made here; the rest is answered here.
#include "tools/slave/SlaveDiagnostics.h"
#include "tools/slave/SlaveIdentification.h"
#include "tools/slave/SlaveOptions.h"
#include "tools/slave/SlaveRequest.h"
#include "tools/slave/SlaveTables.h"

#include <optional>

namespace vantrel::slave {

struct Answer {
    Reply reply;
    // Sent that late, if at all.
    int delayMs = 0;
    // The misbehaving address the request met, if any.
    std::optional<unsigned> reserved;
};

class Answers {
public:
    Answers(const Options& options, Tables& tables, const Identification& identification);

    // `diagnostics`: those of the wire the request came by.
    Answer answer(const Request& r, Diagnostics& diagnostics);

private:
    Reply serve(const Request& r, const std::optional<Span>& read, Diagnostics& diagnostics);
    Reply readItems(int function, const Span& read) const;
    Reply writeItems(const Request& r);
    Reply readFifo(const Span& pointer) const;
    Reply readFiles(const Request& r) const;
    Reply writeFiles(const Request& r);

    const Options& options_;
    Tables& tables_;
    const Identification& identification_;
};

} // namespace vantrel::slave
