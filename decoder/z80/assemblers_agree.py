#!/usr/bin/env python3
"""Assembles each Z80 routine with every assembler users have and compares.

    assemblers_agree.py [--asm80 PATH] [--talven PATH --compress PATH --tiles FILE] ROUTINE.asm[+MORE.asm]...

GNU as (binutils-z80, linked at 0), pasmo, z80asm and ASM80 must give the
same bytes for each routine. A routine that needs another one's labels is
named with it, A.asm+B.asm: the two go into one source, A first, as a
program holding both would have them. With the tools named, their own output for the
binary tiles FILE (TALVEN's tile source and compress's packed source) is
assembled too: GNU as and ASM80 take it, to the same bytes, and pasmo and
z80asm refuse its ".db %" lines, as docs/z80.md says. An assembler that is not
installed makes the run a skip (exit status 77), except under CI, where it
is a failure.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77


def run(command, folder):
    result = subprocess.run(command, cwd=folder, capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError(" ".join(command) + " failed:\n" + result.stdout + result.stderr)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def intel_hex_bytes(path):
    """The bytes of an Intel HEX file, from its lowest address on."""
    memory = {}
    with open(path) as f:
        for line in f:
            line = line.strip()
            if not line.startswith(":"):
                continue
            record = bytes.fromhex(line[1:])
            count, address, kind = record[0], int.from_bytes(record[1:3], "big"), record[3]
            if kind == 0:
                for i in range(count):
                    memory[address + i] = record[4 + i]
    if not memory:
        return b""
    low, high = min(memory), max(memory)
    return bytes(memory.get(a, 0) for a in range(low, high + 1))


def gnu_as(source, folder):
    run(["z80-unknown-coff-as", "-o", "out.o", source], folder)
    run(["z80-unknown-coff-ld", "-Ttext=0", "-o", "out.elf", "out.o"], folder)
    run(["z80-unknown-coff-objcopy", "-O", "binary", "out.elf", "out.bin"], folder)
    return read(os.path.join(folder, "out.bin"))


def pasmo(source, folder):
    run(["pasmo", source, "out.bin"], folder)
    return read(os.path.join(folder, "out.bin"))


def z80asm(source, folder):
    run(["z80asm", "-o", "out.bin", source], folder)
    return read(os.path.join(folder, "out.bin"))


def asm80(program):
    def assemble(source, folder):
        # ASM80 writes its listing beside the source and takes -o relative to it.
        run([program, "-m", "Z80", "-t", "hex", "-o", "out.hex", source], folder)
        return intel_hex_bytes(os.path.join(folder, "out.hex"))

    return assemble


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--asm80", default=shutil.which("asm80"))
    parser.add_argument("--talven")
    parser.add_argument("--compress")
    parser.add_argument("--tiles")
    parser.add_argument("routines", nargs="+")
    args = parser.parse_args()
    if args.asm80:
        args.asm80 = os.path.abspath(args.asm80)

    assemblers = {"GNU as": ("z80-unknown-coff-as", gnu_as), "pasmo": ("pasmo", pasmo),
                  "z80asm": ("z80asm", z80asm), "ASM80": (args.asm80, asm80(args.asm80))}
    missing = [name for name, (program, _) in assemblers.items() if not program or not shutil.which(program)]
    if missing:
        print("not installed: " + ", ".join(missing) + " (.ci/install-packages installs them)")
        return 1 if os.environ.get("CI") else SKIP

    failed = False
    for routine in args.routines:
        outputs = assemble_together(assemblers, routine.split("+"))
        reference = outputs["GNU as"]
        for name, output in outputs.items():
            if output is None:
                failed = True
                continue
            same = output == reference and len(output) > 0
            failed |= not same
            named = "+".join(os.path.basename(source) for source in routine.split("+"))
            print(f"{named}: {name} {len(output)} bytes" + ("" if same else ", differs from GNU as"))
    if args.talven and args.compress and args.tiles:
        failed |= not tool_output_as_stated(assemblers, args)
    return 1 if failed else 0


def assemble_everywhere(assemblers, source, quiet=False):
    """Each assembler's bytes for `source`, or None where it refused it."""
    outputs = {}
    for name, (_, assemble) in assemblers.items():
        with tempfile.TemporaryDirectory() as folder:
            shutil.copy(source, folder)
            try:
                outputs[name] = assemble(os.path.basename(source), folder)
            except RuntimeError as error:
                if not quiet:
                    print(f"{os.path.basename(source)}: {name}: {error}")
                outputs[name] = None
    return outputs


def assemble_together(assemblers, sources):
    """Each assembler's bytes for `sources` written one after the other."""
    if len(sources) == 1:
        return assemble_everywhere(assemblers, sources[0])
    with tempfile.TemporaryDirectory() as folder:
        together = os.path.join(folder, os.path.basename(sources[0]))
        with open(together, "wb") as out:
            for source in sources:
                out.write(read(source))
        return assemble_everywhere(assemblers, together)


def tool_output_as_stated(assemblers, args):
    with tempfile.TemporaryDirectory() as folder:
        shutil.copy(args.tiles, os.path.join(folder, "tiles.bin"))
        run([args.talven, "tiles.bin", "tiles.z80"], folder)
        with open(os.path.join(folder, "screens.txt"), "w") as screens:
            subprocess.run([args.compress, "tiles.z80", "packed.z80"], cwd=folder, input=b"\r\r",
                           stdout=screens, check=True)
        expected = {"tiles.z80": read(args.tiles), "packed.z80": None}
        right = True
        for source, want in expected.items():
            outputs = assemble_everywhere(assemblers, os.path.join(folder, source), quiet=True)
            taken = outputs["GNU as"] is not None and outputs["GNU as"] == outputs["ASM80"]
            if want is not None:
                taken &= outputs["GNU as"] == want
            refused = outputs["pasmo"] is None and outputs["z80asm"] is None
            # The way round it that docs/z80.md gives: "db" for ".db".
            plain = os.path.join(folder, "plain-" + source)
            with open(os.path.join(folder, source), "rb") as f, open(plain, "wb") as out:
                out.write(f.read().replace(b" .db ", b" db "))
            with_db = assemble_everywhere(assemblers, plain, quiet=True)
            taken_with_db = with_db["pasmo"] == outputs["GNU as"] and with_db["z80asm"] == outputs["GNU as"]
            print(f"{source}: GNU as and ASM80 " + ("take it alike" if taken else "differ") +
                  ", pasmo and z80asm " + ("refuse it" if refused else "do not both refuse it") +
                  (" and take it with db" if taken_with_db else ", and not with db either"))
            right &= taken and refused and taken_with_db
        return right


if __name__ == "__main__":
    sys.exit(main())
