#!/usr/bin/env python3
"""Writes the plug-in's device library, "Altera Stratix V.IntLib", in the host's design text.

Inputs: plugin/data/catalogue.stems and plugin/pins/pinsets.rules, through gen_pins.layout(),
so that every symbol pin and footprint pad is a pin of the plug-in's own pin tables, with the
same ball and name. The library holds:

- one symbol per pin table (the twelve that the 212 pin sets share), in parts: one per IO
  bank (the IO pins and that bank's reference pin), then the transceivers, the JTAG and
  configuration pins, and the supplies;
- one footprint per package, named by its package code (F35, F40, ...): every ball of the
  square grid without its four corners, 1.0 mm apart, the package centred on the origin, row A
  at the top and column 1 at the left;
- one component per device variant (1337), named by its full name as the device manager and
  the pins panel look it up, with its pin table's symbol and its package's footprint.
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_catalogue  # noqa: E402
import gen_pins  # noqa: E402

PITCH_MM = 1.0
BALL_COUNTS = {pkg: n * n - 4 for pkg, n in gen_pins.GRID.items()}


def symbol_name(sets, table):
    base, pkg, _ = sets[table["members"][0]]
    return "STRATIXV_" + base + pkg


def parts_of(table):
    """(part name, pins) in the order the symbol shows them."""
    banks = [bank for bank, _ in table["banks"]]
    by_bank = {bank: [] for bank in banks}
    transceivers, dedicated, supplies = [], [], []
    for p in table["pins"]:
        if p.role == "io" and p.bank in by_bank:
            by_bank[p.bank].append(p)
        elif p.role == "vref":
            # VREFB3AN0 belongs to bank 3A.
            by_bank[p.name[len("VREFB"):-len("N0")]].append(p)
        elif p.role in ("refclk", "tx", "rx"):
            transceivers.append(p)
        elif p.role in ("jtag", "config", "passive"):
            dedicated.append(p)
        else:
            supplies.append(p)
    parts = [("Bank " + bank, by_bank[bank]) for bank in banks]
    if transceivers:
        parts.append(("Transceivers", transceivers))
    parts.append(("JTAG and Configuration", dedicated))
    parts.append(("Power", supplies))
    return parts


def ball_position(ball, package):
    n = gen_pins.GRID[package]
    rows = gen_pins.row_names(n)
    letters = ball.rstrip("0123456789")
    row, column = rows.index(letters), int(ball[len(letters):]) - 1
    centre = (n - 1) / 2
    return (column - centre) * PITCH_MM, (centre - row) * PITCH_MM


def number(value):
    text = f"{value:.2f}".rstrip("0").rstrip(".")
    return "0" if text == "-0" else text


def write(path, sets, tables, devices):
    lines = [
        "; Altera Stratix V: symbols, footprints and components of the Device_Stratix5 plug-in's",
        "; devices, written by tools/gen_library.py from the plug-in's pin tables. Do not edit.",
    ]
    for table in tables:
        lines += ["", f"[Symbol {symbol_name(sets, table)}]"]
        for name, pins in parts_of(table):
            lines.append(f"[Part {name}]")
            for p in pins:
                lines.append(f"Pin {p.ball}={p.name}")
    for pkg in sorted({s[1] for s in sets}):
        lines += ["", f"[Footprint {pkg}]",
                  f"Description={BALL_COUNTS[pkg]}-ball FBGA, {PITCH_MM:g} mm pitch"]
        for ball in gen_pins.balls(pkg):
            x, y = ball_position(ball, pkg)
            lines.append(f"Pad {ball}={number(x)},{number(y)}")
    for device in devices:
        table = tables[device["table"]]
        lines += ["", f"[Component {device['name']}]",
                  f"Description=Stratix V FPGA, {BALL_COUNTS[device['package']]}-ball FBGA "
                  f"({device['package']})",
                  f"Symbol={symbol_name(sets, table)}",
                  f"Footprint={device['package']}"]
    with open(path + ".tmp", "w", encoding="ascii", newline="\n") as out:
        out.write("\n".join(lines) + "\n")
    os.replace(path + ".tmp", path)


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("stems")
    ap.add_argument("rules")
    ap.add_argument("output")
    args = ap.parse_args()
    sets, membership, tables = gen_pins.layout(args.stems, args.rules)
    stems, set_names, rows = gen_catalogue.parse(args.stems)
    _, packages, devices = gen_catalogue.expand(stems, set_names, rows)
    if len(packages) != len(sets):
        gen_pins.fail("the catalogue's packages and the pin sets differ in number")
    for device in devices:
        device["table"] = membership[device["device_package"]]
    write(args.output, sets, tables, devices)


if __name__ == "__main__":
    main()
