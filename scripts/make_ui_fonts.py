#!/usr/bin/python3
"""Builds the interface fonts in assets/fonts from Debian's font packages.

Eighteen static files, one per registered font (the GUI toolkit here reads no variation axes):
  TN-Sans-W.ttf          "TN Sans", Inter W (fonts-inter), text cut
  TN-Sans-Display-W.ttf  "TN Sans", Inter Display W, the cut for large sizes
  TN-Numeric-W.ttf       "TN Sans Numeric", 15 characters of Inter W with its tabular figures (tnum) mapped
  TN-Ident-W.ttf         "TN Sans Ident", 7 characters of Inter W with stylistic set 4 (ss04) mapped
  TN-Mono.ttf            "TN Mono", JetBrains Mono Regular (fonts-jetbrains-mono) cut to Latin-1 and key glyphs
  TN-Symbols.ttf         "TN Symbols", 43 marks from STIX (fonts-stix), the rest from Noto (fonts-noto-core,
                         fonts-noto-mono), DejaVu Sans (fonts-dejavu-core) last
for W in 400, 500, 600, 700. Inter's cubic outlines become quadratic TrueType glyphs at 2048 units per em;
no hinting; character maps format 4 (format 12 where needed) for (0, 3) and (3, 1). Fixed dates: a rerun
gives the same bytes. The licences go beside them as OFL-*.txt.

Usage: make_ui_fonts.py [FOLDER]   (default: assets/fonts beside this script's folder)
"""
import io
import os
import shutil
import sys

from fontTools import subset
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.cu2quPen import Cu2QuPen
from fontTools.pens.recordingPen import DecomposingRecordingPen
from fontTools.pens.transformPen import TransformPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont
from fontTools.ttLib.scaleUpem import scale_upem

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_font import FIXED_DATE, set_cmap, to_truetype  # noqa: E402

INTER = "/usr/share/fonts/opentype/inter/"
MONO = "/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Regular.ttf"
SYMBOL_SOURCES = [
    "/usr/share/fonts/opentype/stix/STIXGeneral-Regular.otf",
    "/usr/share/fonts/truetype/noto/NotoSansSymbols-Regular.ttf",
    "/usr/share/fonts/truetype/noto/NotoSansSymbols2-Regular.ttf",
    "/usr/share/fonts/truetype/noto/NotoSansMono-Regular.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
]
# ✕ ▏ ▸ ▾ come from Noto whatever STIX holds.
NOTO_FIRST = "✕▏▸▾"
LICENCES = {
    "OFL-Inter.txt": "/usr/share/doc/fonts-inter/copyright",
    "LICENSE-JetBrainsMono.txt": "/usr/share/doc/fonts-jetbrains-mono/copyright",
    "OFL-STIX.txt": "/usr/share/doc/fonts-stix/copyright",
    "OFL-Noto.txt": "/usr/share/doc/fonts-noto-core/copyright",
    "LICENSE-DejaVu.txt": "/usr/share/doc/fonts-dejavu-core/copyright",
}
UNITS_PER_EM = 2048
WEIGHTS = {400: "Regular", 500: "Medium", 600: "SemiBold", 700: "Bold"}

# Basic Latin, Latin-1 and the interface's symbols and key glyphs.
KEY_GLYPHS = "←↑→↓↔↗↘↙↖⇅⇆⌘⌥⇧⌃⏎⌫⌦⎋␣⇥⇤✓✗⚠▲▼◀▶△▽◁▷∅√∞≈≠≤≥±×÷ΔΩπµ−–—‘’“”•…′″€™⁄"
LATIN = list(range(0x20, 0x7F)) + list(range(0xA0, 0x100))
NUMERIC = "+,.0123456789=\u2212"
IDENT = "IlÌÍÎÏß"
SYMBOLS = "↗↧⇄⇉⇹∈∋∠∥∪⊚⊥⋯⌀⌒⌓⌖⌭⌯⌰⌴⌵⏤⏥⏴⏵⏶⏷┼▏▣▸▾○◌◎◐◠★✕⟂⦣⬣"


def subset_font(path, unicodes=(), glyphs=(), features=()):
    font = TTFont(path, recalcTimestamp=False)
    options = subset.Options()
    options.layout_features = list(features)
    options.hinting = False
    options.notdef_outline = True
    options.glyph_names = False
    options.name_languages = [0x0409]
    options.desubroutinize = True
    options.drop_tables += ["STAT", "DSIG", "meta"]
    sub = subset.Subsetter(options)
    sub.populate(unicodes=list(unicodes), glyphs=list(glyphs))
    sub.subset(font)
    for tag in ("GSUB", "GPOS"):
        if tag in font and not font[tag].table.LookupList.Lookup:
            del font[tag]
    return font


def single_substitutions(font, feature):
    """Glyph -> glyph of the single substitutions a GSUB feature applies (first lookup that maps wins)."""
    gsub = font["GSUB"].table
    lookups = []
    for record in gsub.FeatureList.FeatureRecord:
        if record.FeatureTag == feature:
            lookups += record.Feature.LookupListIndex
    out = {}
    for index in sorted(set(lookups)):
        lookup = gsub.LookupList.Lookup[index]
        for table in lookup.SubTable:
            if lookup.LookupType == 7:
                table = table.ExtSubTable
            for src, dst in getattr(table, "mapping", {}).items():
                out.setdefault(src, dst)
    return out


def rename(font, family, style_word, postscript):
    """Family, style "Regular", full and PostScript names; the cut's weight as its typographic style."""
    name = font["name"]
    name.names = []
    full = family if style_word == "Regular" else f"{family} {style_word}"
    for nid, text in ((1, family), (2, "Regular"), (3, f"{postscript};OMBRIC"), (4, f"{full}"),
                      (5, "Version 1.000"), (6, postscript), (16, family), (17, style_word)):
        name.setName(text, nid, 3, 1, 0x409)
    # A plain four-style name for a Regular file: "TN Sans Regular".
    if style_word == "Regular":
        name.setName(f"{family} Regular", 4, 3, 1, 0x409)


def finish(font):
    head = font["head"]
    head.created = head.modified = FIXED_DATE
    out = io.BytesIO()
    font.save(out)
    return out.getvalue()


def inter_face(path, unicodes, family, style_word, postscript, mapped=None, tabular=""):
    """An Inter cut: subset, quadratic, 2048 units; `mapped` code point -> glyph name replaces the cmap; the
    `tabular` characters all take the widest of their advances (the static cuts differ by a unit or two)."""
    if mapped is None:
        font = subset_font(path, unicodes=unicodes, features=["kern"])
        mapping = dict(font.getBestCmap())
    else:
        font = subset_font(path, glyphs=sorted(set(mapped.values())))
        mapping = dict(mapped)
    to_truetype(font)
    scale_upem(font, UNITS_PER_EM)
    if tabular:
        hmtx = font["hmtx"]
        names = [mapping[ord(c)] for c in tabular]
        widest = max(hmtx[n][0] for n in names)
        for n in names:
            advance, lsb = hmtx[n]
            # The extra width split on both sides keeps the figure centred.
            shift = (widest - advance) // 2
            if shift:
                font["glyf"][n].coordinates.translate((shift, 0))
                font["glyf"][n].recalcBounds(font["glyf"])
            hmtx[n] = (widest, lsb + shift)
    set_cmap(font, mapping)
    rename(font, family, style_word, postscript)
    return finish(font)


def mapped_by_feature(path, chars, feature):
    font = TTFont(path, recalcTimestamp=False)
    cmap = font.getBestCmap()
    subs = single_substitutions(font, feature)
    return {ord(c): subs.get(cmap[ord(c)], cmap[ord(c)]) for c in chars}


def mono_face():
    wanted = LATIN + [ord(c) for c in KEY_GLYPHS]
    have = TTFont(MONO, lazy=True).getBestCmap()
    font = subset_font(MONO, unicodes=[c for c in wanted if c in have])
    rename(font, "TN Mono", "Regular", "TNMono-Regular")
    return finish(font)


def symbol_glyph(source, code, units):
    cmap = source.getBestCmap()
    glyph_set = source.getGlyphSet()
    recording = DecomposingRecordingPen(glyph_set)
    glyph_set[cmap[code]].draw(recording)
    scale = units / source["head"].unitsPerEm
    pen = TTGlyphPen(None)
    recording.replay(TransformPen(Cu2QuPen(pen, 1.0, reverse_direction=source.sfntVersion == "OTTO"),
                                  (scale, 0, 0, scale, 0, 0)))
    return pen.glyph(), round(source["hmtx"][cmap[code]][0] * scale)


def symbols_face():
    units = 1000
    sources = [TTFont(p) for p in SYMBOL_SOURCES]
    order = [".notdef"]
    glyphs = {".notdef": TTGlyphPen(None).glyph()}
    metrics = {".notdef": (500, 0)}
    mapping = {}
    for ch in SYMBOLS:
        code = ord(ch)
        candidates = sources[1:] + sources[:1] if ch in NOTO_FIRST else sources
        source = next(s for s in candidates if code in s.getBestCmap())
        glyph, advance = symbol_glyph(source, code, units)
        name = "uni%04X" % code
        order.append(name)
        glyphs[name] = glyph
        mapping[code] = name
        metrics[name] = (advance, 0)
    builder = FontBuilder(units, isTTF=True)
    builder.setupGlyphOrder(order)
    builder.setupCharacterMap(mapping)
    builder.setupGlyf(glyphs)
    glyf = builder.font["glyf"]
    for name in order:
        glyphs[name].recalcBounds(glyf)
        metrics[name] = (metrics[name][0], getattr(glyphs[name], "xMin", 0))
    builder.setupHorizontalMetrics(metrics)
    builder.setupHorizontalHeader(ascent=900, descent=-250)
    builder.setupNameTable({"familyName": "TN Symbols", "styleName": "Regular"})
    builder.setupOS2(sTypoAscender=900, sTypoDescender=-250, usWinAscent=900, usWinDescent=250)
    builder.setupPost()
    builder.setupHead(unitsPerEm=units, created=FIXED_DATE, modified=FIXED_DATE)
    font = builder.font
    rename(font, "TN Symbols", "Regular", "TNSymbols-Regular")
    return finish(font)


def build():
    """File name -> bytes."""
    files = {}
    sans = LATIN + [ord(c) for c in KEY_GLYPHS]
    for weight, word in WEIGHTS.items():
        text = f"{INTER}Inter-{word}.otf"
        display = f"{INTER}InterDisplay-{word}.otf"
        files[f"TN-Sans-{weight}.ttf"] = inter_face(text, sans, "TN Sans", word, f"TNSans-{word}")
        files[f"TN-Sans-Display-{weight}.ttf"] = inter_face(display, sans, "TN Sans", f"Display {word}",
                                                            f"TNSansDisplay-{word}")
        files[f"TN-Numeric-{weight}.ttf"] = inter_face(text, (), "TN Sans Numeric", word, f"TNSansNumeric-{word}",
                                                       mapped_by_feature(text, NUMERIC, "tnum"), "0123456789")
        files[f"TN-Ident-{weight}.ttf"] = inter_face(text, (), "TN Sans Ident", word, f"TNSansIdent-{word}",
                                                     mapped_by_feature(text, IDENT, "ss04"))
    files["TN-Mono.ttf"] = mono_face()
    files["TN-Symbols.ttf"] = symbols_face()
    return files


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "assets", "fonts")
    for name, data in build().items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
        print(f"{name}: {len(data)} bytes")
    for name, source in LICENCES.items():
        shutil.copyfile(source, os.path.join(folder, name))


if __name__ == "__main__":
    main()
