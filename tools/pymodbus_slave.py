#!/usr/bin/python3
"""A second Modbus slave, independent of libmodbus, for end-to-end tests.

Run with Debian's interpreter (python3-pymodbus 3.0):
    /usr/bin/python3 tools/pymodbus_slave.py --tcp PORT
    /usr/bin/python3 tools/pymodbus_slave.py --rtu DEVICE [--baud N] [--unit N]
    /usr/bin/python3 tools/pymodbus_slave.py --rtu-tcp PORT [--unit N]
    /usr/bin/python3 tools/pymodbus_slave.py --tls PORT --cert FILE --key FILE [--ca FILE]

Holding register n holds n and input register n holds (0x1000 + n) & 0xFFFF, for n = 0..65535;
writes (06, 16, 23) are kept. Modbus/TCP listens on 127.0.0.1 only (port 0 picks a free port)
and answers every unit identifier; RTU answers its unit only (default 1). --rtu-tcp serves RTU
frames (CRC included) over TCP on 127.0.0.1, as a serial-to-Ethernet gateway does, for its
unit only. --tls serves Modbus/TCP (MBAP header included) inside TLS 1.2 or later with the
server certificate and key given; with --ca it requires a client certificate from those
authorities. Prints the address it serves, then a line "ready"; stops on SIGTERM or SIGINT.
"""

import argparse
import asyncio
import logging
import signal
import ssl
import sys

from pymodbus.datastore import (
    ModbusSequentialDataBlock,
    ModbusServerContext,
    ModbusSlaveContext,
)
from pymodbus.framer.rtu_framer import ModbusRtuFramer
from pymodbus.framer.socket_framer import ModbusSocketFramer
from pymodbus.server.async_io import StartAsyncSerialServer, StartAsyncTcpServer, StartAsyncTlsServer

REGISTER_COUNT = 0x10000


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
    parser.add_argument("--unit", type=int, default=1, help="RTU slave address (default 1)")
    args = parser.parse_args()
    for name in ("tcp", "rtu_tcp", "tls"):
        port = getattr(args, name)
        if port is not None and not 0 <= port <= 65535:
            parser.error(f"--{name.replace('_', '-')}: port out of range 0..65535")
    if args.tls is not None and not (args.cert and args.key):
        parser.error("--tls needs --cert and --key")
    if not 1 <= args.unit <= 247:
        parser.error("--unit: out of range 1..247")
    return args


def make_slave_context():
    holding = ModbusSequentialDataBlock(0, list(range(REGISTER_COUNT)))
    inputs = ModbusSequentialDataBlock(0, [(0x1000 + n) & 0xFFFF for n in range(REGISTER_COUNT)])
    # zero_mode: register n is at protocol address n, without pymodbus' default +1 shift.
    return ModbusSlaveContext(hr=holding, ir=inputs, zero_mode=True)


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
    if args.tcp is not None:
        context = ModbusServerContext(slaves=make_slave_context(), single=True)
        server = await StartAsyncTcpServer(
            context=context, address=("127.0.0.1", args.tcp), allow_reuse_address=True, defer_start=True
        )
    elif args.rtu_tcp is not None:
        context = ModbusServerContext(slaves={args.unit: make_slave_context()}, single=False)
        server = await StartAsyncTcpServer(
            context=context,
            framer=ModbusRtuFramer,
            address=("127.0.0.1", args.rtu_tcp),
            allow_reuse_address=True,
            ignore_missing_slaves=True,
            defer_start=True,
        )
    elif args.tls is not None:
        context = ModbusServerContext(slaves=make_slave_context(), single=True)
        # The socket framer: Modbus/TCP Security keeps the MBAP header (pymodbus' TLS framer drops it).
        server = await StartAsyncTlsServer(
            context=context,
            framer=ModbusSocketFramer,
            address=("127.0.0.1", args.tls),
            sslctx=tls_context(args),
            allow_reuse_address=True,
            defer_start=True,
        )
    else:
        # One unit only; frames for other units are dropped silently, as on a real bus.
        context = ModbusServerContext(slaves={args.unit: make_slave_context()}, single=False)
        server = await StartAsyncSerialServer(
            context=context,
            framer=ModbusRtuFramer,
            port=args.rtu,
            baudrate=args.baud,
            bytesize=8,
            parity="N",
            stopbits=1,
            ignore_missing_slaves=True,
            defer_start=True,
        )

    stop = asyncio.Event()
    loop = asyncio.get_running_loop()
    for signum in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(signum, stop.set)

    if port is not None:
        task = asyncio.create_task(server.serve_forever())
        await server.serving
        port = server.server.sockets[0].getsockname()[1]
        what = "Modbus/TCP" if args.tcp is not None else "Modbus RTU over TCP" if args.rtu_tcp is not None else "Modbus/TCP over TLS"
        print(f"pymodbus-slave: {what} on 127.0.0.1:{port}", flush=True)
    else:
        await server.start()
        if server.transport is None:
            print(f"pymodbus-slave: cannot open serial device {args.rtu}", file=sys.stderr)
            return 1
        task = asyncio.create_task(server.serve_forever())
        print(f"pymodbus-slave: Modbus RTU on {args.rtu}, {args.baud} baud 8N1, unit {args.unit}", flush=True)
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
