#!/usr/bin/python3
"""A second Modbus slave, independent of libmodbus, for end-to-end tests.

Run with Debian's interpreter (python3-pymodbus 3.0):
    /usr/bin/python3 tools/pymodbus_slave.py --tcp PORT [--units LIST]
    /usr/bin/python3 tools/pymodbus_slave.py --rtu DEVICE [--baud N] [--unit N | --units LIST]
    /usr/bin/python3 tools/pymodbus_slave.py --rtu-tcp PORT [--unit N | --units LIST]
    /usr/bin/python3 tools/pymodbus_slave.py --tls PORT --cert FILE --key FILE [--ca FILE] [--units LIST]
    /usr/bin/python3 tools/pymodbus_slave.py --udp PORT [--units LIST]
    /usr/bin/python3 tools/pymodbus_slave.py --ascii DEVICE [--baud N] [--unit N | --units LIST]

Serves the same tables as vantrel-slave, for n = 0..65535: coil n is 1 when n is a multiple of 3,
discrete input n is 1 when n is odd, holding register n holds n, input register n holds
(0x1000 + n) & 0xFFFF; coils and holding registers are writable (05, 15, 06, 16, 23) and keep what
is written. Read Device Identification (43/14) gives VendorName "Vantrel", ProductCode
"pymodbus-slave" and MajorMinorRevision the version of pymodbus (basic category).

Modbus/TCP listens on 127.0.0.1 only (port 0 picks a free port) and answers every unit
identifier; RTU answers its unit only (default 1) and carries out broadcasts (0) without an
answer. --rtu-tcp serves RTU frames (CRC included) over TCP on 127.0.0.1, as a serial-to-Ethernet
gateway does, for its unit only. --tls serves Modbus/TCP (MBAP header included) inside TLS 1.2 or
later with the server certificate and key given; with --ca it requires a client certificate from
those authorities. --units answers the units listed only, on any link (numbers 0..255, decimal or
0x hex, and ranges, separated by commas: 1,0x11,32-40); the others get no answer at all. --udp
serves Modbus/TCP ADUs over UDP on 127.0.0.1, one per datagram, every unit identifier. --ascii
serves Modbus ASCII (pymodbus's ASCII framer) on a serial device, 7E1, units as on RTU; a pseudo
terminal that does not take 7E1 is opened 8N1, which it says. Prints the address it serves, then
a line "ready"; stops on SIGTERM or SIGINT.

Beyond the tables, what Debian's pymodbus 3.0 (3.0.0.rc1) answers, found by trying it on every
link (the same on each):
    07  answered, status 0x00 always (no outputs behind it).
    08  00, 01, 03, 0A and 14 echoed; 02 gives 0000; 0B to 13 give counters that stay 0 (its
        servers count nothing); 04 is not answered, but listen only mode is not kept (the next
        request is answered); 15 gives Modbus Plus statistics, all zero; a sub-function it does
        not know gives exception 04 (not 01).
    11  0000 0000 always (ready, no event counted).
    12  an empty log: status, event count and message count 0.
    17  the identification objects joined with "-" ("Vantrel-pymodbus-slave-3.0.0.rc1"), then the
        run indicator FF last.
    20  answered with no record at all (byte count 0): files are not read.
    21  echoed, nothing kept.
    22  carried out on the holding registers, echoed.
    23  carried out, write then read.
    24  an empty queue always (byte count 2, count 0).
    43  read codes 01 to 03 give the objects set (the basic ones here); 04 gives any object id
        asked, one not set with an empty value (never exception 02); another MEI type than 14 is
        answered as 14.
    Other function codes (0x41 among them) get exception 01.
"""

import argparse
import asyncio
import logging
import signal
import ssl
import sys
import termios

import serial

import pymodbus
from pymodbus.datastore import (
    ModbusSequentialDataBlock,
    ModbusServerContext,
    ModbusSlaveContext,
)
from pymodbus.device import ModbusDeviceIdentification
from pymodbus.framer.ascii_framer import ModbusAsciiFramer
from pymodbus.framer.rtu_framer import ModbusRtuFramer
from pymodbus.framer.socket_framer import ModbusSocketFramer
from pymodbus.server.async_io import (
    StartAsyncSerialServer,
    StartAsyncTcpServer,
    StartAsyncTlsServer,
    StartAsyncUdpServer,
)

REGISTER_COUNT = 0x10000


def unit_number(text):
    """One unit of --units: decimal, or 0x and hex digits, 0..255."""
    hexadecimal = text[:2].lower() == "0x"
    digits = text[2:] if hexadecimal else text
    allowed = "0123456789abcdefABCDEF" if hexadecimal else "0123456789"
    if not digits or len(digits) > 3 or any(c not in allowed for c in digits):
        raise ValueError(text)
    value = int(digits, 16 if hexadecimal else 10)
    if value > 255:
        raise ValueError(text)
    return value


def parse_units(text):
    """The units of --units, as a sorted list."""
    units = set()
    for item in text.split(","):
        first, dash, last = item.partition("-")
        try:
            low = unit_number(first)
            high = unit_number(last) if dash else low
        except ValueError:
            raise argparse.ArgumentTypeError(
                f"'{item}' is not a unit 0..255 (decimal or 0x hex) nor a range of them (1-5)"
            ) from None
        if low > high:
            raise argparse.ArgumentTypeError(
                f"'{item}' is not a unit 0..255 (decimal or 0x hex) nor a range of them (1-5)"
            )
        units.update(range(low, high + 1))
    return sorted(units)


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    link = parser.add_mutually_exclusive_group(required=True)
    link.add_argument("--tcp", type=int, metavar="PORT", help="serve Modbus/TCP on 127.0.0.1:PORT")
    link.add_argument("--rtu", metavar="DEVICE", help="serve Modbus RTU on a serial device")
    link.add_argument("--rtu-tcp", type=int, metavar="PORT", help="serve Modbus RTU frames over TCP on 127.0.0.1:PORT")
    link.add_argument("--tls", type=int, metavar="PORT", help="serve Modbus/TCP inside TLS on 127.0.0.1:PORT")
    link.add_argument("--udp", type=int, metavar="PORT", help="serve Modbus/TCP ADUs over UDP on 127.0.0.1:PORT")
    link.add_argument("--ascii", metavar="DEVICE", help="serve Modbus ASCII on a serial device (7E1)")
    parser.add_argument("--cert", metavar="FILE", help="--tls: the server certificate (PEM)")
    parser.add_argument("--key", metavar="FILE", help="--tls: its private key (PEM)")
    parser.add_argument("--ca", metavar="FILE", help="--tls: require a client certificate from these authorities")
    parser.add_argument("--baud", type=int, default=9600, help="serial speed, 8N1 on RTU, 7E1 on ASCII (default 9600)")
    units = parser.add_mutually_exclusive_group()
    units.add_argument("--unit", type=int, help="RTU slave address (default 1)")
    units.add_argument("--units", type=parse_units, metavar="LIST", help="answer these units only (1,0x11,32-40)")
    args = parser.parse_args()
    for name in ("tcp", "rtu_tcp", "tls", "udp"):
        port = getattr(args, name)
        if port is not None and not 0 <= port <= 65535:
            parser.error(f"--{name.replace('_', '-')}: port out of range 0..65535")
    if args.tls is not None and not (args.cert and args.key):
        parser.error("--tls needs --cert and --key")
    if args.unit is not None:
        if args.tcp is not None or args.tls is not None or args.udp is not None:
            parser.error("--unit applies to --rtu, --ascii and --rtu-tcp only")
        if not 1 <= args.unit <= 247:
            parser.error("--unit: out of range 1..247")
    return args


def make_slave_context():
    coils = ModbusSequentialDataBlock(0, [n % 3 == 0 for n in range(REGISTER_COUNT)])
    discrete = ModbusSequentialDataBlock(0, [n % 2 == 1 for n in range(REGISTER_COUNT)])
    holding = ModbusSequentialDataBlock(0, list(range(REGISTER_COUNT)))
    inputs = ModbusSequentialDataBlock(0, [(0x1000 + n) & 0xFFFF for n in range(REGISTER_COUNT)])
    # zero_mode: item n is at protocol address n, without pymodbus' default +1 shift.
    return ModbusSlaveContext(co=coils, di=discrete, hr=holding, ir=inputs, zero_mode=True)


def make_identity():
    identity = ModbusDeviceIdentification()
    identity.VendorName = "Vantrel"
    identity.ProductCode = "pymodbus-slave"
    identity.MajorMinorRevision = pymodbus.__version__
    return identity


def make_context(units):
    """One set of tables for every unit answered, as vantrel-slave has."""
    slave = make_slave_context()
    if units is None:
        return ModbusServerContext(slaves=slave, single=True)
    return ModbusServerContext(slaves={unit: slave for unit in units}, single=False)


def units_text(units):
    return ",".join(f"{u}" for u in units)


def ascii_character(device):
    """Data bits and parity for --ascii: 7E1, as Modbus ASCII has them, if the device takes them.
    A pseudo terminal may refuse them, or keep 8N1 whatever it is told (some kernels' do, and a
    pty carries bytes alike either way); then it is opened 8N1, and that is said."""
    try:
        with serial.Serial(device, 9600, bytesize=7, parity="E", stopbits=1, timeout=3) as port:
            cflag = termios.tcgetattr(port.fd)[2]
            if cflag & termios.CSIZE == termios.CS7 and cflag & termios.PARENB:
                return 7, "E"
    except termios.error:
        pass
    except serial.SerialException:
        # pymodbus says it cannot open it.
        return 7, "E"
    print(f"pymodbus-slave: {device} does not take 7E1; opened 8N1", file=sys.stderr, flush=True)
    return 8, "N"


def tls_context(args):
    # pymodbus' own context loads no authorities, so it could not check a client certificate.
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    context.load_cert_chain(certfile=args.cert, keyfile=args.key)
    if args.ca:
        context.load_verify_locations(cafile=args.ca)
        context.verify_mode = ssl.CERT_REQUIRED
    return context


async def serve(args):
    port = next((p for p in (args.tcp, args.rtu_tcp, args.tls, args.udp) if p is not None), None)
    identity = make_identity()
    # Serial frames (RTU, ASCII): its unit only (or those of --units); the others dropped
    # silently, as on a real bus. Modbus/TCP and UDP: every unit identifier unless --units, the
    # others dropped without an answer.
    rtu_framed = args.rtu is not None or args.rtu_tcp is not None
    if rtu_framed or args.ascii is not None:
        units = args.units if args.units is not None else [args.unit if args.unit is not None else 1]
    else:
        units = args.units
    context = make_context(units)
    if args.tcp is not None or args.rtu_tcp is not None:
        server = await StartAsyncTcpServer(
            context=context,
            identity=identity,
            framer=ModbusRtuFramer if rtu_framed else ModbusSocketFramer,
            address=("127.0.0.1", port),
            allow_reuse_address=True,
            ignore_missing_slaves=True,
            defer_start=True,
        )
    elif args.tls is not None:
        # The socket framer: Modbus/TCP Security keeps the MBAP header (pymodbus' TLS framer drops it).
        server = await StartAsyncTlsServer(
            context=context,
            identity=identity,
            framer=ModbusSocketFramer,
            address=("127.0.0.1", args.tls),
            sslctx=tls_context(args),
            allow_reuse_address=True,
            ignore_missing_slaves=True,
            defer_start=True,
        )
    elif args.udp is not None:
        server = await StartAsyncUdpServer(
            context=context,
            identity=identity,
            address=("127.0.0.1", args.udp),
            ignore_missing_slaves=True,
            defer_start=True,
        )
    else:
        # Broadcasts are carried out on every unit, without an answer.
        ascii_framed = args.ascii is not None
        bytesize, parity = ascii_character(args.ascii) if ascii_framed else (8, "N")
        server = await StartAsyncSerialServer(
            context=context,
            identity=identity,
            framer=ModbusAsciiFramer if ascii_framed else ModbusRtuFramer,
            port=args.ascii if ascii_framed else args.rtu,
            baudrate=args.baud,
            bytesize=bytesize,
            parity=parity,
            stopbits=1,
            ignore_missing_slaves=True,
            broadcast_enable=True,
            defer_start=True,
        )

    stop = asyncio.Event()
    loop = asyncio.get_running_loop()
    for signum in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(signum, stop.set)

    if units is None:
        which = "every unit identifier"
    elif args.units is None:
        which = f"unit {units[0]}"
    else:
        which = f"units {units_text(units)}"
    if args.udp is not None:
        task = asyncio.create_task(server.serve_forever())
        await server.serving
        # pymodbus keeps the datagram transport as its "protocol".
        port = server.protocol.get_extra_info("sockname")[1]
        print(f"pymodbus-slave: Modbus/UDP on 127.0.0.1:{port} ({which})", flush=True)
    elif port is not None:
        task = asyncio.create_task(server.serve_forever())
        await server.serving
        port = server.server.sockets[0].getsockname()[1]
        what = "Modbus/TCP" if args.tcp is not None else "Modbus RTU over TCP" if args.rtu_tcp is not None else "Modbus/TCP over TLS"
        print(f"pymodbus-slave: {what} on 127.0.0.1:{port} ({which})", flush=True)
    else:
        device = args.ascii if args.ascii is not None else args.rtu
        await server.start()
        if server.transport is None:
            print(f"pymodbus-slave: cannot open serial device {device}", file=sys.stderr)
            return 1
        task = asyncio.create_task(server.serve_forever())
        what = "ASCII" if args.ascii is not None else "RTU"
        character = f"{bytesize}{parity}1"
        print(f"pymodbus-slave: Modbus {what} on {device}, {args.baud} baud {character}, {which}", flush=True)
    print("ready", flush=True)

    await stop.wait()
    await server.shutdown()
    task.cancel()
    try:
        await task
    except asyncio.CancelledError:
        pass
    return 0


def main():
    args = parse_args()
    # pymodbus logs the cancelled handlers of a normal stop as errors.
    logging.basicConfig(level=logging.CRITICAL)
    try:
        return asyncio.run(serve(args))
    except OSError as exc:
        print(f"pymodbus-slave: {exc}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
