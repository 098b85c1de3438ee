#!/usr/bin/python3
"""An independent reader of a Modbus slave: Debian's pymodbus 3.0 client, its own framers and
decoders, asks for the function codes beyond the tables' reads and prints what it decoded, one
"name: value" line each (or "name: error TEXT"), for a test to compare. Its 17 (report server id)
is shown as the bytes after the byte count, since pymodbus takes the last one for the run
indicator; 24 (FIFO) is left out, as pymodbus 3.0 decodes its values from the FIFO count less
four.

    /usr/bin/python3 tests/tools/pymodbus_reader.py tcp PORT | udp PORT | ascii DEVICE | rtu DEVICE
"""

import logging
import sys

from pymodbus.client import ModbusSerialClient, ModbusTcpClient, ModbusUdpClient
from pymodbus.diag_message import (
    ReturnBusMessageCountRequest,
    ReturnDiagnosticRegisterRequest,
    ReturnQueryDataRequest,
)
from pymodbus.file_message import FileRecord, ReadFileRecordRequest, WriteFileRecordRequest
from pymodbus.framer.ascii_framer import ModbusAsciiFramer
from pymodbus.framer.rtu_framer import ModbusRtuFramer
from pymodbus.mei_message import ReadDeviceInformationRequest
from pymodbus.other_message import (
    GetCommEventCounterRequest,
    GetCommEventLogRequest,
    ReadExceptionStatusRequest,
    ReportSlaveIdRequest,
)
from pymodbus.register_write_message import MaskWriteRegisterRequest


def client(wire, where):
    if wire == "tcp":
        return ModbusTcpClient("127.0.0.1", port=int(where), timeout=3)
    if wire == "udp":
        return ModbusUdpClient("127.0.0.1", port=int(where), timeout=3)
    if wire == "ascii":
        return ModbusSerialClient(where, framer=ModbusAsciiFramer, baudrate=9600, bytesize=7, parity="E", timeout=3)
    return ModbusSerialClient(where, framer=ModbusRtuFramer, baudrate=9600, timeout=3)


def main():
    logging.basicConfig(level=logging.CRITICAL)
    wire, where = sys.argv[1], sys.argv[2]
    c = client(wire, where)
    if not c.connect():
        print("cannot connect", file=sys.stderr)
        return 1
    asks = [
        ("07", ReadExceptionStatusRequest(unit=1), lambda r: f"{r.status:#04x}"),
        ("08/00", ReturnQueryDataRequest(0x1234, unit=1), lambda r: " ".join(f"{v:#06x}" for v in r.message)),
        ("08/02", ReturnDiagnosticRegisterRequest(unit=1), lambda r: " ".join(str(v) for v in r.message)),
        ("08/0B", ReturnBusMessageCountRequest(unit=1), lambda r: " ".join(str(v) for v in r.message)),
        ("11", GetCommEventCounterRequest(unit=1), lambda r: f"{r.count} {r.status}"),
        ("12", GetCommEventLogRequest(unit=1), lambda r: f"{r.event_count} {r.message_count} {bytes(r.events).hex()}"),
        ("17", ReportSlaveIdRequest(unit=1), lambda r: r.identifier.hex()),
        ("21", WriteFileRecordRequest([FileRecord(file_number=3, record_number=9, record_data=b"\xca\xfe")], unit=1),
            lambda r: " ".join(f"{f.file_number}/{f.record_number}/{f.record_data.hex()}" for f in r.records)),
        ("20", ReadFileRecordRequest([FileRecord(file_number=3, record_number=8, record_length=3)], unit=1),
            lambda r: " ".join(f.record_data.hex() for f in r.records)),
        ("22", MaskWriteRegisterRequest(0x12, 0xF2, 0x25, unit=1), lambda r: f"{r.address} {r.and_mask} {r.or_mask}"),
        ("03", None, None),
        ("43/14", ReadDeviceInformationRequest(read_code=2, object_id=0, unit=1),
            lambda r: " ".join(f"{k:#04x}={v.decode(errors='replace')}" for k, v in sorted(r.information.items()))),
    ]
    for name, request, show in asks:
        try:
            if request is None:
                r = c.read_holding_registers(0x12, 1, slave=1)
                show = lambda r: " ".join(str(v) for v in r.registers)  # noqa: E731
            else:
                r = c.execute(request)
            if r.isError():
                print(f"{name}: error {r}")
            else:
                print(f"{name}: {show(r)}")
        except Exception as exc:  # pylint: disable=broad-except
            print(f"{name}: error {type(exc).__name__} {exc}")
    c.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
