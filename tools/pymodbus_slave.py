#!/usr/bin/python3
"""A second Modbus slave, independent of libmodbus, for end-to-end tests.

Run with Debian's interpreter (python3-pymodbus 3.0):
    /usr/bin/python3 tools/pymodbus_slave.py --tcp PORT [--units LIST]
    /usr/bin/python3 tools/pymodbus_slave.py --rtu DEVICE [--baud N] [--unit N | --units LIST]
    /usr/bin/python3 tools/pymodbus_slave.py --rtu-tcp PORT [--unit N | --units LIST]
    /usr/bin/python3 tools/pymodbus_slave.py --tls PORT --cert FILE --key FILE [--ca FILE] [--units LIST]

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
0x hex, and ranges, separated by commas: 1,0x11,32-40); the others get no answer at all. Prints
the address it serves, then a line "ready"; stops on SIGTERM or SIGINT.
"""

import argparse
import asyncio
import logging
import signal
import ssl
import sys

import pymodbus
from pymodbus.datastore import (
    ModbusSequentialDataBlock,
    ModbusServerContext,
    ModbusSlaveContext,
)
from pymodbus.device import ModbusDeviceIdentification
from pymodbus.framer.rtu_framer import ModbusRtuFramer
from pymodbus.framer.socket_framer import ModbusSocketFramer
from pymodbus.server.async_io import StartAsyncSerialServer, StartAsyncTcpServer, StartAsyncTlsServer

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
    parser.add_argument("--cert", metavar="FILE", help="--tls: the server certificate (PEM)")
    parser.add_argument("--key", metavar="FILE", help="--tls: its private key (PEM)")
    parser.add_argument("--ca", metavar="FILE", help="--tls: require a client certificate from these authorities")
    parser.add_argument("--baud", type=int, default=9600, help="serial speed, 8N1 (default 9600)")
    units = parser.add_mutually_exclusive_group()
    units.add_argument("--unit", type=int, help="RTU slave address (default 1)")
    units.add_argument("--units", type=parse_units, metavar="LIST", help="answer these units only (1,0x11,32-40)")
    args = parser.parse_args()
    for name in ("tcp", "rtu_tcp", "tls"):
        port = getattr(args, name)
        if port is not None and not 0 <= port <= 65535:
            parser.error(f"--{name.replace('_', '-')}: port out of range 0..65535")
    if args.tls is not None and not (args.cert and args.key):
        parser.error("--tls needs --cert and --key")
    if args.unit is not None:
        if args.tcp is not None or args.tls is not None:
            parser.error("--unit applies to --rtu and --rtu-tcp only")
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
    port = next((p for p in (args.tcp, args.rtu_tcp, args.tls) if p is not None), None)
    identity = make_identity()
    # RTU frames: its unit only (or those of --units); the others dropped silently, as on a real
    # bus. Modbus/TCP: every unit identifier unless --units, the others dropped without an answer.
    rtu_framed = args.rtu is not None or args.rtu_tcp is not None
    if rtu_framed:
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
    else:
        # Broadcasts are carried out on every unit, without an answer.
        server = await StartAsyncSerialServer(
            context=context,
            identity=identity,
            framer=ModbusRtuFramer,
            port=args.rtu,
            baudrate=args.baud,
            bytesize=8,
            parity="N",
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
    if port is not None:
        task = asyncio.create_task(server.serve_forever())
        await server.serving
        port = server.server.sockets[0].getsockname()[1]
        what = "Modbus/TCP" if args.tcp is not None else "Modbus RTU over TCP" if args.rtu_tcp is not None else "Modbus/TCP over TLS"
        print(f"pymodbus-slave: {what} on 127.0.0.1:{port} ({which})", flush=True)
    else:
        await server.start()
        if server.transport is None:
            print(f"pymodbus-slave: cannot open serial device {args.rtu}", file=sys.stderr)
            return 1
        task = asyncio.create_task(server.serve_forever())
        print(f"pymodbus-slave: Modbus RTU on {args.rtu}, {args.baud} baud 8N1, {which}", flush=True)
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
