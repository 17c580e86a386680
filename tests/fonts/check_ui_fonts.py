#!/usr/bin/python3
"""Reads the interface fonts back with fontTools and prints one line per finding ("ok" when there are none).

Usage: check_ui_fonts.py FOLDER [REBUILT]   (REBUILT: a folder the build script wrote into, compared byte for byte)
"""
import os
import sys

from fontTools.ttLib import TTFont

WEIGHTS = (400, 500, 600, 700)
FAMILIES = {f"TN-Sans-{w}.ttf": "TN Sans" for w in WEIGHTS}
FAMILIES.update({f"TN-Sans-Display-{w}.ttf": "TN Sans" for w in WEIGHTS})
FAMILIES.update({f"TN-Numeric-{w}.ttf": "TN Sans Numeric" for w in WEIGHTS})
FAMILIES.update({f"TN-Ident-{w}.ttf": "TN Sans Ident" for w in WEIGHTS})
FAMILIES.update({"TN-Mono.ttf": "TN Mono", "TN-Symbols.ttf": "TN Symbols"})
SYMBOLS = "↗↧⇄⇉⇹∈∋∠∥∪⊚⊥⋯⌀⌒⌓⌖⌭⌯⌰⌴⌵⏤⏥⏴⏵⏶⏷┼▏▣▸▾○◌◎◐◠★✕⟂⦣⬣"
NUMERIC = "+,.0123456789=\u2212"
IDENT = "IlÌÍÎÏß"
KEYS = "⌘⌥⇧⌃⏎⌫⎋␣✓⚠←→↑↓∅√∞≈≠≤≥ΔΩπµ"


def outline(font, code):
    glyf = font["glyf"]
    name = font.getBestCmap()[code]
    coords, ends, _ = glyf[name].getCoordinates(glyf)
    return list(coords), list(ends)


def main():
    folder = sys.argv[1]
    problems = []
    fonts = {}
    for name, family in FAMILIES.items():
        font = TTFont(os.path.join(folder, name))
        fonts[name] = font
        names = font["name"]
        if names.getDebugName(1) != family:
            problems.append(f"{name}: family {names.getDebugName(1)!r}")
        if names.getDebugName(2) != "Regular":
            problems.append(f"{name}: style {names.getDebugName(2)!r}")
        if "glyf" not in font:
            problems.append(f"{name}: no glyf outlines")
        if font["head"].created != font["head"].modified:
            problems.append(f"{name}: dates differ")
    symbols = fonts["TN-Symbols.ttf"].getBestCmap()
    if sorted(symbols) != sorted(map(ord, SYMBOLS)):
        problems.append(f"TN-Symbols.ttf: characters {''.join(map(chr, sorted(symbols)))}")
    if fonts["TN-Symbols.ttf"]["head"].unitsPerEm != 1000:
        problems.append("TN-Symbols.ttf: units per em")
    for w in WEIGHTS:
        sans = fonts[f"TN-Sans-{w}.ttf"]
        sans_map = sans.getBestCmap()
        if sans["head"].unitsPerEm != 2048:
            problems.append(f"TN-Sans-{w}.ttf: units per em")
        missing = [c for c in list(range(0x20, 0x7F)) + list(range(0xA0, 0x100)) + list(map(ord, KEYS))
                   if c not in sans_map]
        if missing:
            problems.append(f"TN-Sans-{w}.ttf: missing {''.join(map(chr, missing))}")
        numeric = fonts[f"TN-Numeric-{w}.ttf"]
        cmap = numeric.getBestCmap()
        if sorted(cmap) != sorted(map(ord, NUMERIC)):
            problems.append(f"TN-Numeric-{w}.ttf: characters {''.join(map(chr, sorted(cmap)))}")
        advances = {numeric["hmtx"][cmap[ord(d)]][0] for d in "0123456789"}
        if len(advances) != 1:
            problems.append(f"TN-Numeric-{w}.ttf: digit advances {sorted(advances)}")
        ident = fonts[f"TN-Ident-{w}.ttf"]
        cmap = ident.getBestCmap()
        if sorted(cmap) != sorted(map(ord, IDENT)):
            problems.append(f"TN-Ident-{w}.ttf: characters {''.join(map(chr, sorted(cmap)))}")
        # The ident face's I and l are not the sans ones.
        for ch in "Il":
            if outline(ident, ord(ch)) == outline(sans, ord(ch)):
                problems.append(f"TN-Ident-{w}.ttf: {ch} is the sans {ch}")
        display = fonts[f"TN-Sans-Display-{w}.ttf"]
        if outline(display, ord("a")) == outline(sans, ord("a")):
            problems.append(f"TN-Sans-Display-{w}.ttf: a is the text cut's")
    # Weights differ from one another.
    if outline(fonts["TN-Sans-400.ttf"], ord("n")) == outline(fonts["TN-Sans-700.ttf"], ord("n")):
        problems.append("TN-Sans: 400 and 700 alike")
    mono = fonts["TN-Mono.ttf"]
    cmap = mono.getBestCmap()
    advances = {mono["hmtx"][cmap[c]][0] for c in range(0x21, 0x7F)}
    if len(advances) != 1:
        problems.append(f"TN-Mono.ttf: advances {sorted(advances)}")
    if len(sys.argv) > 2:
        rebuilt = sys.argv[2]
        for name in FAMILIES:
            with open(os.path.join(folder, name), "rb") as a, open(os.path.join(rebuilt, name), "rb") as b:
                if a.read() != b.read():
                    problems.append(f"{name}: differs from the script's output")
    print("\n".join(problems) if problems else "ok")


if __name__ == "__main__":
    main()
