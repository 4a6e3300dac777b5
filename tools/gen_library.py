#!/usr/bin/env python3
"""Writes the plug-in's device libraries in the host's design text: "Altera Stratix V.IntLib"
and the matching pair "Altera Stratix V.SchLib" (symbols and components) and
"Altera Stratix V.PcbLib" (footprints), side by side.

Inputs: plugin/data/catalogue.stems and plugin/pins/pinsets.rules, through gen_pins.layout(),
so that every symbol pin and footprint pad is a pin of the plug-in's own pin tables, with the
same ball and name. What the libraries hold, and where each rule comes from:

- One symbol per pin table: the 212 pin sets share twelve tables (gen_pins), and devices with
  the same table have the same pins on the same balls, so they share one symbol.
- A symbol has one part per group of banks, the way FPGA symbols are split so that each sheet
  of a board schematic carries one group: the I/O banks of one bank number (3A to 3E make the
  part "I/O Banks 3", with each bank's VREF pin, as gen_pins numbers the column banks 3, 4, 7
  and 8), the transceiver banks of each side (their reference clocks and channels, named L and
  R by gen_pins), the configuration and JTAG pins, and the power and ground pins. Each pin is
  its ball and its function name.
- One footprint per package, named by its package code (F35, F40, ...): the package's ball
  grid without its four corner balls (gen_pins.GRID, which gives the ball counts of the
  catalogue), balls named as on the package: rows of letters without I, O, Q, S, X and Z from
  the top, columns numbered from 1 at the left, as JEDEC ball grid arrays name them. The pitch
  is 1 mm: each package body is one millimetre wider than its grid has balls (45 x 45 mm for
  44 balls a side in F45, the catalogue's package dimensions). The package is centred on the
  origin and pad 1 (A1, an empty corner on these packages) is marked at its corner.
- One component per device variant (1337), named by its full name as the device manager and
  the pins panel look it up, with its table's symbol and its package's footprint; devices share
  their symbol and footprint entries rather than repeating them.
"""

import argparse
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_catalogue  # noqa: E402
import gen_pins  # noqa: E402

PITCH_MM = 1.0
BALL_COUNTS = {pkg: n * n - 4 for pkg, n in gen_pins.GRID.items()}
# Package names and body sizes as the catalogue's package table gives them.
PACKAGE_NAMES = {"F35": "FBGA1152", "F40": "FBGA1517", "F43": "FBGA1760", "F45": "FBGA1932",
                 "H29": "HBGA780", "H40": "HBGA1517", "H43": "HBGA1760"}
PACKAGE_KINDS = {"F": "FineLine BGA", "H": "Hybrid FineLine BGA"}
SIDES = {"L": "Left", "R": "Right"}
HEADER = "written by tools/gen_library.py from the plug-in's pin tables. Do not edit."


def symbol_name(sets, table):
    base, pkg, _ = sets[table["members"][0]]
    return "STRATIXV_" + base + pkg


def parts_of(table):
    """(part name, pins) in the order the symbol shows them."""
    groups = []  # bank numbers in bank order
    for bank, _ in table["banks"]:
        if bank[0] not in groups:
            groups.append(bank[0])
    io = {group: [] for group in groups}
    vrefs = {group: [] for group in groups}
    transceivers = {side: [] for side in SIDES}
    dedicated, supplies = [], []
    for p in table["pins"]:
        if p.role == "io":
            io[p.bank[0]].append(p)
        elif p.role == "vref":
            # VREFB3AN0 is the reference of bank 3A.
            vrefs[p.name[len("VREFB")]].append(p)
        elif p.role == "refclk":
            transceivers[p.bank[-1]].append(p)  # reference-clock bank B0L is on the left
        elif p.role in ("tx", "rx"):
            transceivers[p.name[len("GXB_TX_")]].append(p)  # GXB_TX_L3p: left channel 3
        elif p.role in ("jtag", "config", "passive"):
            dedicated.append(p)
        else:
            supplies.append(p)
    parts = [("I/O Banks " + group, io[group] + vrefs[group]) for group in groups]
    parts += [("Transceiver Banks " + name, transceivers[side])
              for side, name in SIDES.items() if transceivers[side]]
    parts.append(("Configuration and JTAG", dedicated))
    parts.append(("Power and Ground", supplies))
    return parts


def grid_position(row, column, n):
    """Row and column from 0 at the top left, centred on the origin, y up."""
    centre = (n - 1) / 2
    return (column - centre) * PITCH_MM, (centre - row) * PITCH_MM


def ball_position(ball, package):
    n = gen_pins.GRID[package]
    rows = gen_pins.row_names(n)
    letters = ball.rstrip("0123456789")
    return grid_position(rows.index(letters), int(ball[len(letters):]) - 1, n)


def number(value):
    text = f"{value:.2f}".rstrip("0").rstrip(".")
    return "0" if text == "-0" else text


def symbol_lines(sets, tables, devices):
    lines = []
    for table in tables:
        lines += ["", f"[Symbol {symbol_name(sets, table)}]"]
        for name, pins in parts_of(table):
            lines.append(f"[Part {name}]")
            lines += [f"Pin {p.ball}={p.name}" for p in pins]
    for device in devices:
        table = tables[device["table"]]
        pkg = device["package"]
        lines += ["", f"[Component {device['name']}]",
                  f"Description=Stratix V FPGA, {BALL_COUNTS[pkg]}-ball "
                  f"{PACKAGE_KINDS[pkg[0]]} ({pkg})",
                  f"Symbol={symbol_name(sets, table)}",
                  f"Footprint={pkg}"]
    return lines


def footprint_lines(packages):
    lines = []
    for pkg in packages:
        n = gen_pins.GRID[pkg]
        x, y = grid_position(0, 0, n)
        lines += ["", f"[Footprint {pkg}]",
                  f"Description={BALL_COUNTS[pkg]}-ball {PACKAGE_KINDS[pkg[0]]} "
                  f"({PACKAGE_NAMES[pkg]}), {n + 1} x {n + 1} mm, {n} x {n} ball grid",
                  f"Pitch={PITCH_MM:g}",
                  f"Pin1 A1={number(x)},{number(y)}"]
        for ball in gen_pins.balls(pkg):
            bx, by = ball_position(ball, pkg)
            lines.append(f"Pad {ball}={number(bx)},{number(by)}")
    return lines


def write(path, what, lines):
    with open(path + ".tmp", "w", encoding="ascii", newline="\n") as out:
        out.write(f"; Altera Stratix V: {what} of the Device_Stratix5 plug-in's devices,\n; "
                  + HEADER + "\n")
        out.write("\n".join(lines) + "\n")
    os.replace(path + ".tmp", path)


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("stems")
    ap.add_argument("rules")
    ap.add_argument("output", help="the .IntLib to write; the .SchLib and .PcbLib go beside it")
    args = ap.parse_args()
    started = time.monotonic()
    sets, membership, tables = gen_pins.layout(args.stems, args.rules)
    stems, set_names, rows = gen_catalogue.parse(args.stems)
    _, packages, devices = gen_catalogue.expand(stems, set_names, rows)
    if len(packages) != len(sets):
        gen_pins.fail("the catalogue's packages and the pin sets differ in number")
    for device in devices:
        device["table"] = membership[device["device_package"]]
    symbols = symbol_lines(sets, tables, devices)
    footprints = footprint_lines(sorted({s[1] for s in sets}))
    stem = os.path.splitext(args.output)[0]
    outputs = [(args.output, "symbols, footprints and components", symbols + footprints),
               (stem + ".SchLib", "symbols and components", symbols),
               (stem + ".PcbLib", "footprints", footprints)]
    for path, what, lines in outputs:
        write(path, what, lines)
    sizes = ", ".join(f"{os.path.basename(p)} {os.path.getsize(p) // 1024} KiB"
                      for p, _, _ in outputs)
    print(f"gen_library: {sizes} in {time.monotonic() - started:.2f} s")


if __name__ == "__main__":
    main()
