"""Reads HL7 result files with python-hl7, a parser this project did not write, and prints
what the lab import reads of them: one line per segment, its identifier, and for OBR and OBX
the components the import takes, joined by "|". The lab-import tests compare their own
reading of the same files against these lines.

With "--fields MSH.7,PID.7" first it prints instead, per segment with such an identifier,
"MSH.7=" and the whole field as the parser reads it."""
import sys

import hl7
from hl7.util import split_file

OBR = [(4, 2), (7, 1), (22, 1), (25, 1)]
OBX = [(3, 2), (5, 1), (6, 1), (7, 1), (8, 1)]


def component(message, segment, number, field, comp):
    try:
        return str(message.extract_field(segment, number, field, 1, comp))
    except (IndexError, KeyError):
        return ""


def lines_of(data):
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError:
        text = data.decode("latin-1")
    text = text.replace("\r\n", "\r").replace("\n", "\r")
    out = []
    for raw in split_file(text):
        message = hl7.parse(raw)
        seen = {}
        for segment in message:
            sid = str(segment[0])
            seen[sid] = seen.get(sid, 0) + 1
            wanted = OBR if sid == "OBR" else OBX if sid == "OBX" else []
            values = [component(message, sid, seen[sid], f, c) for f, c in wanted]
            out.append("|".join([sid] + values))
    return out


def fields_of(data, wanted):
    text = data.decode("utf-8", errors="replace").replace("\r\n", "\r").replace("\n", "\r")
    out = []
    for raw in split_file(text):
        for segment in hl7.parse(raw):
            sid = str(segment[0])
            for name in wanted:
                code, number = name.split(".")
                if code == sid:
                    try:
                        value = str(segment[int(number)])
                    except IndexError:
                        value = ""
                    out.append(name + "=" + value)
    return out


arguments = sys.argv[1:]
wanted = []
if arguments and arguments[0] == "--fields":
    wanted = arguments[1].split(",")
    arguments = arguments[2:]
for path in arguments:
    with open(path, "rb") as handle:
        data = handle.read()
    for line in fields_of(data, wanted) if wanted else lines_of(data):
        print(line)
