#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets: a few valid exchanges each.

Run from anywhere; the files go to corpus/ beside this script. The input layouts are
described at the top of FuzzReponseModbus.cpp and FuzzReponseModbusTCP.cpp.
"""
import pathlib


def crc16(data: bytes) -> int:
    crc = 0xFFFF
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def rtu(hexa: str) -> bytes:
    data = bytes.fromhex(hexa)
    crc = crc16(data)
    return data + bytes([crc & 0xFF, crc >> 8])


def tcp(numero: int, pdu: str, unite: int = 1) -> bytes:
    pdu_octets = bytes.fromhex(pdu)
    return (numero.to_bytes(2, "big") + b"\x00\x00" + (len(pdu_octets) + 1).to_bytes(2, "big")
            + bytes([unite]) + pdu_octets)


def serie(esclave: int, requete: int, tailles: list[int], recu: bytes) -> bytes:
    return bytes([esclave, requete, len(tailles)] + tailles) + recu


def socket(drapeaux: int, choix: list[int], tailles: list[int], recu: bytes, vivante: int | None = None) -> bytes:
    """With vivante, the flag 0x20 asks for a live answer to the frame it chooses behind recu."""
    if vivante is None:
        return bytes([drapeaux] + choix + [len(tailles)] + tailles) + recu
    return bytes([drapeaux | 0x20] + choix + [vivante, len(tailles)] + tailles) + recu


SEULE, COLLEE, OCTET_PAR_OCTET = 0x00, 0x40, 0x80


def main() -> None:
    lecture = rtu("010306000100020003")
    ecriture_multiple = rtu("011000010002")
    lecture_ecriture = rtu("01170400010002")
    rtu_seeds = {
        "lecture": serie(0, 0, [], lecture),
        "lecture-octet-par-octet": serie(0, 0, [1], lecture),
        "ecriture": serie(0, 2, [], rtu("010600010003")),
        "exception-en-deux": serie(0, 0, [4, 1], rtu("018302")),
        "ecriture-puis-lecture-ecriture": serie(
            0, 3, [len(ecriture_multiple), 255, len(lecture_ecriture)], ecriture_multiple + lecture_ecriture),
        "egaree-bruit-timeout-puis-echo": serie(
            0, 2, [11, 200, 0], lecture + bytes(range(200)) + rtu("010600010003") + b"\x01\x02\x03"),
        "egaree-puis-la-bonne": serie(0, 2, [11, 8], lecture + rtu("010600010003")),
        "esclave-11": serie(1, 12, [], rtu("110306000100020003")),
        "adresse-minuscule": serie(0, 5, [], rtu("01030400010002")),
        "plus-longue-lecture": serie(0, 15, [], rtu("0103FE" + "ABCD" * 127)),
        "exception-puis-timeout-socket": serie(0, 0, [5, 254, 255], rtu("018302") + lecture),
        "deux-registres-pour-trois": serie(0, 0, [], rtu("01030400010002")),
        "cinq-registres-pour-trois": serie(0, 0, [], rtu("01030A00010002000300040005")),
        "compte-255": serie(0, 0, [], rtu("0103FF" + "AB" * 255)),
        "bruit-devant": serie(0, 0, [], bytes.fromhex("FFFEFD") + lecture),
        "bruit-esclave-devant": serie(0, 0, [1, 1, 40], b"\x01" + lecture),
        "autre-unite-puis-la-notre": serie(0, 0, [], rtu("110304000A000B") + lecture),
        "egaree-puis-la-notre-ensemble": serie(0, 2, [], lecture + rtu("010600010003")),
        "crc-faux-puis-la-bonne": serie(0, 0, [], lecture[:-2] + b"\xff\xff" + lecture),
    }
    reponses = tcp(3, "0406111122223333") + tcp(1, "0304AAAABBBB") + tcp(2, "0600010003")
    bruit = bytes.fromhex("FFFEFD13374299A5C3E1")
    tcp_seeds = {
        "trois-trames-3-1-2": socket(8, [0, 2, 1], [], reponses),
        "trois-trames-octet-par-octet": socket(8, [0, 2, 1], [1], reponses),
        "exception-et-nombre-impair": socket(4, [0, 1, 0], [], tcp(1, "8302") + tcp(2, "04050001000200")),
        "passage-de-ffff": socket(8 | 3, [2, 3, 4], [],
                                  tcp(0, "0600010003") + tcp(1, "1000010002") + tcp(2, "170400010002")),
        "timeouts-puis-renvoi": socket(8 | 0x10, [13, 13, 13], [0, 0, 255, 39],
                                       tcp(4, "0304AAAABBBB") + tcp(6, "0304CCCCDDDD") + tcp(5, "0304EEEEFFFF")),
        "inconnue-devant": socket(0, [0, 0, 0], [], tcp(9, "0304AAAABBBB") + tcp(1, "0304AAAABBBB")),
        "minuscules": socket(4, [5, 6, 0], [], tcp(1, "030400010002") + tcp(2, "0600AB00CD")),
        "plus-longue-lecture": socket(0, [11, 0, 0], [], tcp(1, "03FE" + "ABCD" * 127)),
        "perimee-devant-trois": socket(8, [0, 2, 1], [], tcp(0x7777, "0304AAAABBBB") + reponses),
        "perimee-coupee-devant": socket(8, [0, 2, 1], [6, 20], tcp(0x7777, "0304AAAABBBB") + reponses),
        "bruit-devant-et-entre": socket(8, [0, 2, 1], [], bruit + tcp(3, "0406111122223333") + bruit[:3]
                                        + tcp(1, "0304AAAABBBB") + bruit + tcp(2, "0600010003")),
        "protocole-etranger-devant": socket(4, [0, 0, 0], [], tcp(2, "0304AAAABBBB")[:2] + b"\xff\xff"
                                            + tcp(2, "0304AAAABBBB")[4:] + tcp(1, "0304AAAABBBB")),
        "vivante-seule-apres-bruit": socket(8 | SEULE, [0, 2, 1], [3], bruit, vivante=1),
        "vivante-collee-apres-perimee": socket(8 | COLLEE, [0, 2, 1], [], tcp(0x7777, "0304AAAABBBB"), vivante=0),
        "vivante-octet-par-octet-apres-bruit": socket(8 | OCTET_PAR_OCTET, [1, 5, 6], [4], bruit, vivante=2),
        "sans-commande-puis-lecture": socket(4, [14, 0, 0], [11], tcp(1, "0302002A") + tcp(2, "0302AAAA")),
        "compte-au-dessus-des-donnees": socket(8, [0, 2, 1], [], tcp(3, "0408111122223333") + reponses[17:]),
        "exception-sans-code": socket(8, [0, 2, 1], [], tcp(1, "83") + reponses),
        "code-inconnu-devant": socket(8, [0, 2, 1], [], tcp(3, "0306111122223333") + reponses[17:]),
        "erreur-inconnue-devant": socket(8, [0, 2, 1], [], tcp(3, "9002") + reponses[17:]),
        "longueur-301": socket(8, [0, 2, 1], [],
                               b"\x00\x01\x00\x00\x01\x2d\x01\x03\xff" + bytes(range(255)) + reponses),
        "longueur-zero": socket(8, [0, 2, 1], [], b"\x00\x01\x00\x00\x00\x00" + reponses),
        "moities-et-timeout": socket(8 | 0x20, [0, 2, 1], [7, 0, 30], reponses[:7] + reponses[7:], vivante=1),
        "deux-registres-pour-trois": socket(8, [0, 2, 1], [], tcp(3, "04040001000200") + reponses[17:]),
    }
    racine = pathlib.Path(__file__).resolve().parent / "corpus"
    for dossier, seeds in (("reponsemodbus", rtu_seeds), ("reponsemodbustcp", tcp_seeds)):
        chemin = racine / dossier
        chemin.mkdir(parents=True, exist_ok=True)
        for nom, contenu in seeds.items():
            (chemin / nom).write_bytes(contenu)


if __name__ == "__main__":
    main()
