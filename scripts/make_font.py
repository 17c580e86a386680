#!/usr/bin/python3
"""Builds assets/fonts/Inter-Subset.ttf, the built-in font of sketch text, from Debian's font packages.

Inter Regular (fonts-inter, CFF at 2816 units per em) is cut down to the listed code points with its
`kern` feature only and no hinting, its cubic outlines turned into quadratic TrueType glyphs (error at
most one unit) and scaled to 2048 units per em. The symbols Inter lacks come from Noto Sans Math,
Symbols, Symbols 2 and Mono (fonts-noto-core, fonts-noto-mono), scaled from 1000 units. Character maps
are format 4 for platforms (0, 3) and (3, 1). Fixed dates: a rerun gives the same bytes.

Usage: make_font.py [OUTPUT]   (default: assets/fonts/Inter-Subset.ttf beside this script's folder)
"""
import io
import os
import sys

from fontTools import subset
from fontTools.pens.cu2quPen import Cu2QuPen
from fontTools.pens.recordingPen import DecomposingRecordingPen
from fontTools.pens.transformPen import TransformPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.scaleUpem import scale_upem
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable

INTER = "/usr/share/fonts/opentype/inter/Inter-Regular.otf"
NOTO = "/usr/share/fonts/truetype/noto/"
UNITS_PER_EM = 2048
MAX_CURVE_ERROR = 1.0  # font units of the source
FIXED_DATE = 3786825600  # 2024-01-01 00:00 UTC in seconds since 1904

RANGES = [
    (0x20, 0x7E), (0xA0, 0xAC), (0xAE, 0xFF), 0x131, (0x152, 0x153), (0x160, 0x161), 0x178, (0x17D, 0x17E),
    0x192, 0x2C6, 0x2DA, 0x2DC, 0x394, 0x3A9, 0x3BA, 0x3BC, 0x3C0, (0x2013, 0x2014), (0x2018, 0x201A),
    (0x201C, 0x201E), 0x2022, 0x2026, 0x2030, (0x2032, 0x2033), 0x20AC, 0x2122, (0x2190, 0x2194), 0x21A7,
    0x21BB, 0x21C9, 0x21E7, 0x21F9, 0x2205, 0x2208, (0x2211, 0x2212), 0x221A, 0x221E, 0x2225, 0x222A, 0x2248,
    0x2260, (0x2264, 0x2265), 0x229A, 0x22A5, 0x22EF, 0x2300, 0x2303, 0x2312, 0x2318, 0x2325, 0x232B,
    (0x2334, 0x2335), 0x23CE, (0x23F4, 0x23F7), 0x253C, 0x258F, 0x25A3, 0x25B2, 0x25B6, 0x25B8, 0x25BC,
    0x25BE, 0x25C0, 0x25C6, 0x25CB, (0x25CE, 0x25CF), 0x25E0, 0x2693, 0x26A0, 0x2713,
]

# The symbols Inter lacks, by the Noto face that supplies them.
ADDED = {
    "NotoSansMath-Regular.ttf": "↧⇉⇹∈∥∪⊚⊥⋯",
    "NotoSansSymbols-Regular.ttf": "⌀⌒⌴⌵⚓",
    "NotoSansSymbols2-Regular.ttf": "⏴⏵⏶⏷▣▸▾◎◠",
    "NotoSansMono-Regular.ttf": "┼▏",
}


def code_points():
    out = []
    for r in RANGES:
        lo, hi = r if isinstance(r, tuple) else (r, r)
        out.extend(range(lo, hi + 1))
    return out


def subset_inter(wanted):
    font = TTFont(INTER, recalcTimestamp=False)
    options = subset.Options()
    options.layout_features = ["kern"]
    options.hinting = False
    options.notdef_outline = False
    options.glyph_names = False
    options.name_languages = [0x0409]
    options.desubroutinize = True
    sub = subset.Subsetter(options)
    sub.populate(unicodes=wanted)
    sub.subset(font)
    if "GSUB" in font and not font["GSUB"].table.LookupList.Lookup:
        del font["GSUB"]  # no substitution is kept
    return font


def to_truetype(font):
    """Quadratic `glyf` outlines in place of `CFF `, as TrueType wants them (clockwise outer contours)."""
    order = font.getGlyphOrder()
    glyph_set = font.getGlyphSet()
    glyphs = {}
    for name in order:
        pen = TTGlyphPen(None)
        glyph_set[name].draw(Cu2QuPen(pen, MAX_CURVE_ERROR, reverse_direction=True))
        glyphs[name] = pen.glyph()
    font["loca"] = newTable("loca")
    glyf = font["glyf"] = newTable("glyf")
    glyf.glyphOrder = order
    glyf.glyphs = glyphs
    del font["CFF "]
    for name in order:
        glyphs[name].recalcBounds(glyf)
        advance, _ = font["hmtx"][name]
        font["hmtx"][name] = (advance, getattr(glyphs[name], "xMin", 0))
    maxp = font["maxp"] = newTable("maxp")
    maxp.tableVersion = 0x00010000
    for field in ("maxZones", "maxTwilightPoints", "maxStorage", "maxFunctionDefs", "maxInstructionDefs",
                  "maxStackElements", "maxSizeOfInstructions", "maxComponentElements"):
        setattr(maxp, field, 0)
    maxp.maxZones = 1
    maxp.numGlyphs = len(order)
    post = font["post"]
    post.formatType = 3.0
    post.extraNames = []
    post.mapping = {}
    font["head"].glyphDataFormat = 0
    font.sfntVersion = "\x00\x01\x00\x00"


def add_symbol(font, source, code):
    """The Noto glyph of one code point, composites decomposed, scaled to the face's em."""
    cmap = source.getBestCmap()
    name = cmap[code]
    glyph_set = source.getGlyphSet()
    recording = DecomposingRecordingPen(glyph_set)
    glyph_set[name].draw(recording)
    scale = UNITS_PER_EM / source["head"].unitsPerEm
    pen = TTGlyphPen(None)
    recording.replay(TransformPen(pen, (scale, 0, 0, scale, 0, 0)))
    glyph = pen.glyph()
    new_name = "uni%04X" % code
    glyf = font["glyf"]
    glyf[new_name] = glyph  # appends to the glyph order
    glyph.recalcBounds(glyf)
    advance = round(source["hmtx"][name][0] * scale)
    font["hmtx"][new_name] = (advance, getattr(glyph, "xMin", 0))
    return new_name


def set_cmap(font, mapping):
    cmap = font["cmap"] = newTable("cmap")
    cmap.tableVersion = 0
    cmap.tables = []
    for platform, encoding in ((0, 3), (3, 1)):
        table = CmapSubtable.newSubtable(4)
        table.platformID, table.platEncID, table.language = platform, encoding, 0
        table.cmap = dict(mapping)
        cmap.tables.append(table)


def build():
    wanted = code_points()
    inter_cmap = TTFont(INTER, lazy=True).getBestCmap()
    added = {ord(ch): face for face, chars in ADDED.items() for ch in chars}
    missing = [c for c in wanted if c not in inter_cmap]
    assert sorted(missing) == sorted(added), [hex(c) for c in missing]

    font = subset_inter([c for c in wanted if c in inter_cmap])
    mapping = dict(font.getBestCmap())
    to_truetype(font)
    scale_upem(font, UNITS_PER_EM)

    sources = {face: TTFont(NOTO + face) for face in ADDED}
    for code in sorted(added):
        mapping[code] = add_symbol(font, sources[added[code]], code)
    font["maxp"].numGlyphs = len(font.getGlyphOrder())
    set_cmap(font, mapping)

    head = font["head"]
    head.created = head.modified = FIXED_DATE
    out = io.BytesIO()
    font.save(out)
    return out.getvalue()


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "assets", "fonts", "Inter-Subset.ttf")
    data = build()
    with open(path, "wb") as f:
        f.write(data)
    print(f"{path}: {len(data)} bytes")


if __name__ == "__main__":
    main()
