#!/usr/bin/env python3
"""Writes the sdasz80 form of a Z80 routine, for programs that SDCC links.

    sdas_form.py ROUTINE.asm OUT.s

The routines are written once, in the plain syntax that GNU as, pasmo, z80asm
and ASM80 share: labels in column 1 with a colon, one instruction a line,
`;` comments, NNh numbers, no directives. SDCC's assembler wants the same
instructions spelled its own way: `#` before an immediate, 0x numbers,
`d (ix)` for `(ix+d)`, and `Name::` for a label other modules may use.
Every label is made global, as one routine may go on in another's code
(DecodeTileAt ends in DecodeTilesFast); their prefixes keep them apart. A
name the routine uses but does not define is declared .globl, for the
linker to find in the other routine's module. Anything else (a directive,
a macro, a `$`) stops the conversion rather than be passed on unread.
"""

import os
import re
import sys

REGISTERS = {"a", "b", "c", "d", "e", "h", "l", "i", "r", "af", "af'", "bc", "de", "hl", "sp", "ix", "iy",
             "ixh", "ixl", "iyh", "iyl"}
CONDITIONS = {"nz", "z", "nc", "c", "po", "pe", "p", "m"}
# Their operand is an address or a number the opcode holds, never an immediate.
BRANCHES = {"jp", "jr", "call", "djnz", "rst", "im"}
BIT_NUMBERED = {"bit", "set", "res"}
HEX = re.compile(r"\b([0-9][0-9A-Fa-f]*)[hH]\b")
INDEXED = re.compile(r"^\((ix|iy)\s*(?:([+-])\s*(.+))?\)$", re.IGNORECASE)
LABEL = re.compile(r"^([A-Za-z_][A-Za-z0-9_]*):\s*(.*)$")
NAME = re.compile(r"\b[A-Za-z_][A-Za-z0-9_']*")


class Unconvertible(Exception):
    pass


def number(text):
    if "$" in text or "%" in text:
        raise Unconvertible("no sdasz80 spelling for " + text)
    return HEX.sub(lambda m: "0x" + m.group(1).upper().lstrip("0").rjust(2, "0"), text)


def operand(text, position, mnemonic):
    plain = text.strip()
    low = plain.lower()
    if low in REGISTERS or (position == 0 and low in CONDITIONS and mnemonic in {"jp", "jr", "call", "ret"}):
        return plain
    if mnemonic in BRANCHES or (mnemonic in BIT_NUMBERED and position == 0):
        if low.startswith("("):
            return plain  # jp (hl), jp (ix)
        return number(plain)
    indexed = INDEXED.match(plain)
    if indexed:
        register, sign, offset = indexed.groups()
        offset = number(offset) if offset else "0"
        return ("-" if sign == "-" else "") + offset + " (" + register + ")"
    if low.startswith("(") and low.endswith(")"):
        inner = plain[1:-1].strip()
        if inner.lower() in REGISTERS:
            return plain
        return "(#" + number(inner) + ")"
    return "#" + number(plain)


def instruction(code):
    parts = code.split(None, 1)
    mnemonic = parts[0].lower()
    if mnemonic.startswith(".") or mnemonic in {"db", "dw", "ds", "org", "equ", "include", "macro"}:
        raise Unconvertible("directive " + parts[0])
    if len(parts) == 1:
        return parts[0]
    operands = [operand(o, i, mnemonic) for i, o in enumerate(parts[1].split(","))]
    return parts[0] + " " + ",".join(operands)


def split_comment(line):
    at = line.find(";")
    return (line, "") if at < 0 else (line[:at], line[at:])


def names_used(lines):
    """The names in the instructions' operands, other than registers and conditions."""
    used = []
    for line in lines:
        code, _ = split_comment(line)
        if not code.strip() or not code[0].isspace():
            continue
        parts = code.split(None, 1)
        if len(parts) < 2:
            continue
        for found in NAME.findall(parts[1]):
            low = found.lower()
            if low not in REGISTERS and low not in CONDITIONS and found not in used:
                used.append(found)
    return used


def convert(lines, name):
    defined = {m.group(1) for m in (LABEL.match(line) for line in lines) if m}
    external = [used for used in names_used(lines) if used not in defined]
    out = [f"; Made from {name}.asm by sdas_form.py at build time: edit that file.",
           f"        .module {name}"]
    out += [f"        .globl {used}" for used in external]
    out.append("        .area _CODE")
    for number_, line in enumerate(lines, 1):
        code, comment = split_comment(line.rstrip("\n"))
        if not code.strip():
            out.append(code.rstrip() + comment)
            continue
        try:
            label = LABEL.match(code) if not code[0].isspace() else None
            if label:
                text = label.group(1) + "::"
                if label.group(2).strip():
                    raise Unconvertible("an instruction beside a label")
            elif code[0].isspace():
                indent = code[: len(code) - len(code.lstrip())]
                text = indent + instruction(code.strip())
            else:
                raise Unconvertible("not a label: " + code.strip())
        except Unconvertible as error:
            raise SystemExit(f"{name}.asm:{number_}: {error}")
        # The comments stay in their column where the new spelling leaves room.
        out.append((text.ljust(len(code)) if len(text) < len(code) else text + " ") + comment if comment else text)
    return "\n".join(out) + "\n"


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    source, target = sys.argv[1], sys.argv[2]
    name = os.path.splitext(os.path.basename(source))[0]
    with open(source) as f:
        text = convert(f.readlines(), name)
    with open(target + ".part", "w") as f:
        f.write(text)
    os.replace(target + ".part", target)


if __name__ == "__main__":
    main()
