#!/usr/bin/python3
"""Opens a board in KiCad through its Python module and prints what KiCad sees, as one JSON object.

    kicad_check.py BOARD [--report FILE] [--no-drc] [--footprint REFERENCE PAD]

Printed keys:
  "tracks", "arcs", "vias"   copper items KiCad loaded
  "unconnected"              unconnected items by KiCad's connectivity, with the zone fills as stored
  "violations"               after refilling the zones, each design-rule finding as
                             {"type": "clearance", "text": "...", "items": ["...", ...]}
  "unconnected_after_fill"   the unconnected-item count of the design-rule check (after the refill)
  "footprint"                with --footprint: {"x", "y", "degrees", "pad_net"} of that footprint and pad

Runs under Debian's /usr/bin/python3 with Debian's KiCad 6 package; exits 3 when pcbnew does not import,
2 when the board does not load.
"""

import json
import os
import sys
import tempfile

try:
    import pcbnew
except ImportError as error:
    print(json.dumps({"error": "pcbnew does not import: %s" % error}))
    sys.exit(3)


def copper_counts(board):
    tracks = arcs = vias = 0
    for item in board.GetTracks():
        kind = item.Type()
        if kind == pcbnew.PCB_VIA_T:
            vias += 1
        elif kind == pcbnew.PCB_ARC_T:
            arcs += 1
        elif kind == pcbnew.PCB_TRACE_T:
            tracks += 1
    return tracks, arcs, vias


def read_report(path):
    """Splits KiCad's text report into its violations and its unconnected-item count.

    A finding is a line "[type]: text", followed by indented lines: "Rule: ..." and
    "@(x, y): item" lines naming the items involved and where they are.
    """
    violations = []
    unconnected = None
    section = None
    with open(path, encoding="utf-8", errors="replace") as text:
        for raw in text:
            line = raw.rstrip("\n")
            if line.startswith("** Found"):
                words = line.split()
                section = " ".join(words[3:]).strip("* ").lower()
                if "unconnected" in section:
                    unconnected = int(words[2])
                continue
            if line.startswith("["):
                close = line.find("]")
                kind = line[1:close]
                finding = {"type": kind, "text": line[close + 2:].strip(), "items": []}
                if section is not None and "unconnected" in section:
                    finding["unconnected"] = True
                violations.append(finding)
                continue
            stripped = line.strip()
            if violations and stripped.startswith("@("):
                # "@(94.6150 mm, 53.9750 mm): Line on Edge.Cuts" -> "(94.6150 mm, 53.9750 mm) Line on Edge.Cuts"
                where, _, what = stripped[1:].partition("): ")
                violations[-1]["items"].append("%s) %s" % (where, what))
            elif violations and stripped.startswith("Rule:"):
                violations[-1]["rule"] = stripped[5:].strip()
    return [v for v in violations if not v.get("unconnected")], unconnected


def main():
    args = sys.argv[1:]
    if not args:
        print(json.dumps({"error": "usage: kicad_check.py BOARD [--report FILE] [--no-drc] [--footprint REF PAD]"}))
        return 2
    path = args[0]
    report = None
    drc = True
    footprint_query = None
    i = 1
    while i < len(args):
        if args[i] == "--report" and i + 1 < len(args):
            report = args[i + 1]
            i += 2
        elif args[i] == "--no-drc":
            drc = False
            i += 1
        elif args[i] == "--footprint" and i + 2 < len(args):
            footprint_query = (args[i + 1], args[i + 2])
            i += 3
        else:
            print(json.dumps({"error": "unknown argument %s" % args[i]}))
            return 2
    try:
        board = pcbnew.LoadBoard(path)
    except Exception as error:  # KiCad raises IOError and others for unreadable boards
        print(json.dumps({"error": "board does not load: %s" % error}))
        return 2
    if board is None:
        print(json.dumps({"error": "board does not load"}))
        return 2

    result = {}
    result["tracks"], result["arcs"], result["vias"] = copper_counts(board)
    board.BuildConnectivity()
    result["unconnected"] = board.GetConnectivity().GetUnconnectedCount()

    if footprint_query is not None:
        reference, pad_number = footprint_query
        footprint = board.FindFootprintByReference(reference)
        if footprint is None:
            result["footprint"] = None
        else:
            position = footprint.GetPosition()
            found = {"x": position.x, "y": position.y, "degrees": footprint.GetOrientationDegrees()}
            for pad in footprint.Pads():
                number = pad.GetNumber() if hasattr(pad, "GetNumber") else pad.GetName()
                if number == pad_number:
                    found["pad_net"] = pad.GetNetname()
            result["footprint"] = found

    if drc:
        own_report = report is None
        if own_report:
            handle, report = tempfile.mkstemp(suffix=".rpt")
            os.close(handle)
        try:
            filler = pcbnew.ZONE_FILLER(board)
            filler.Fill(board.Zones())
            pcbnew.WriteDRCReport(board, report, pcbnew.EDA_UNITS_MILLIMETRES, True)
            result["violations"], result["unconnected_after_fill"] = read_report(report)
        finally:
            if own_report:
                os.unlink(report)
    print(json.dumps(result, sort_keys=True))
    return 0


if __name__ == "__main__":
    sys.exit(main())
