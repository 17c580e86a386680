"""Independent answers for the font reader's tests, read with fontTools.

Usage: oracle.py FONT OUT [LETTERS]. Writes, in font units:
  upem U
  cmap CODE GID            for every code point of fontTools' best cmap
  adv GID ADVANCE          hmtx advance of every glyph
  glyph GID                then, for TrueType outlines, one line per contour:
  q X0 Y0 X1 Y1 ...        the contour as closed quadratic spans P0 C1 P1 ... Pk (straight spans with
                           their midpoint as control), built from fontTools' own segments
  or, for CFF outlines, fontTools' segments: M x y / L x y / C x1 y1 x2 y2 x3 y3 / Z
  kern LEFT RIGHT VALUE    for every pair of ASCII letters (with LETTERS), GPOS "kern" pair adjustments
                           walked by the rules: latn, else DFLT, else the first script; default LangSys
                           or the first; lookups of the "kern" features ascending, each once; per
                           lookup the first subtable with a value; x advance of the first value record
"""
import sys

from fontTools.pens.pointPen import PointToSegmentPen
from fontTools.pens.recordingPen import RecordingPen
from fontTools.ttLib import TTFont


def mid(a, b):
    return ((a[0] + b[0]) / 2, (a[1] + b[1]) / 2)


def quadratic_form(ops):
    """Segments of one closed contour -> list of 2k + 1 points."""
    out = []
    start = None
    cur = None
    for op, args in ops:
        if op == "moveTo":
            start = cur = args[0]
            out.append(start)
        elif op == "lineTo":
            out += [mid(cur, args[0]), args[0]]
            cur = args[0]
        elif op == "qCurveTo":
            pts = list(args)
            if pts[-1] is None:  # no on-curve point: starts between the last and first controls
                pts[-1] = mid(pts[-2], pts[0])
                start = cur = pts[-1]
                out.append(start)
            for i, c in enumerate(pts[:-1]):
                out.append(c)
                out.append(pts[-1] if i == len(pts) - 2 else mid(c, pts[i + 1]))
            cur = pts[-1]
        elif op == "closePath":
            if cur != start:
                out += [mid(cur, start), start]
    return out


def truetype_contours(font, name):
    glyf = font["glyf"]
    coords, ends, flags = glyf[name].getCoordinates(glyf)
    contours = []
    first = 0
    for end in ends:
        pts = [(tuple(coords[i]), flags[i] & 1) for i in range(first, end + 1)]
        first = end + 1
        if len(pts) < 2:
            continue
        rec = RecordingPen()
        pen = PointToSegmentPen(rec, outputImpliedClosingLine=True)
        pen.beginPath()
        for i, (p, on) in enumerate(pts):
            prev_on = pts[i - 1][1]
            pen.addPoint(p, segmentType=("line" if prev_on else "qcurve") if on else None)
        pen.endPath()
        contours.append(quadratic_form(rec.value))
    return contours


def cff_segments(glyphset, name):
    rec = RecordingPen()
    glyphset[name].draw(rec)
    return rec.value


def value_x_advance(v):
    return getattr(v, "XAdvance", 0) or 0 if v is not None else 0


def gpos_kern(font, order):
    if "GPOS" not in font:
        return None
    t = font["GPOS"].table
    records = t.ScriptList.ScriptRecord if t.ScriptList else []
    script = None
    for tag in ("latn", "DFLT"):
        script = next((r.Script for r in records if r.ScriptTag == tag), None)
        if script is not None:
            break
    if script is None and records:
        script = records[0].Script
    if script is None:
        return []
    lang = script.DefaultLangSys
    if lang is None and script.LangSysRecord:
        lang = script.LangSysRecord[0].LangSys
    if lang is None:
        return []
    features = t.FeatureList.FeatureRecord
    lookups = set()
    for i in lang.FeatureIndex:
        if i < len(features) and features[i].FeatureTag == "kern":
            lookups.update(features[i].Feature.LookupListIndex)
    result = []
    for i in sorted(lookups):
        if i >= len(t.LookupList.Lookup):
            continue
        lookup = t.LookupList.Lookup[i]
        subs = []
        for s in lookup.SubTable:
            kind = lookup.LookupType
            if kind == 9:
                kind, s = s.ExtensionLookupType, s.ExtSubTable
            if kind == 2:
                subs.append(s)
        if subs:
            result.append(subs)
    return result


def pair_value(lookups, left, right):
    total = 0
    for subs in lookups:
        for s in subs:
            cov = s.Coverage.glyphs
            if left not in cov:
                continue
            idx = cov.index(left)
            found = None
            if s.Format == 1:
                if idx >= len(s.PairSet):
                    continue
                for r in s.PairSet[idx].PairValueRecord:
                    if r.SecondGlyph == right:
                        found = value_x_advance(r.Value1)
                        break
            elif s.Format == 2:
                c1 = s.ClassDef1.classDefs.get(left, 0)
                c2 = s.ClassDef2.classDefs.get(right, 0)
                if c1 < s.Class1Count and c2 < s.Class2Count:
                    found = value_x_advance(s.Class1Record[c1].Class2Record[c2].Value1)
            if found is not None:
                total += found
                break
    return total


def main():
    font = TTFont(sys.argv[1], lazy=False)
    out = open(sys.argv[2], "w")
    order = font.getGlyphOrder()
    gid = {n: i for i, n in enumerate(order)}
    out.write("upem %d\n" % font["head"].unitsPerEm)
    cmap = font.getBestCmap()
    for code in sorted(cmap):
        out.write("cmap %d %d\n" % (code, gid[cmap[code]]))
    hmtx = font["hmtx"]
    for i, n in enumerate(order):
        out.write("adv %d %d\n" % (i, hmtx[n][0]))
    glyphset = font.getGlyphSet()
    for g in sorted({gid[n] for n in cmap.values()}):
        name = order[g]
        out.write("glyph %d\n" % g)
        if "glyf" in font:
            for c in truetype_contours(font, name):
                out.write("q " + " ".join("%r %r" % (float(x), float(y)) for x, y in c) + "\n")
        else:
            for op, args in cff_segments(glyphset, name):
                letter = {"moveTo": "M", "lineTo": "L", "curveTo": "C", "closePath": "Z", "endPath": "Z"}[op]
                out.write(letter + "".join(" %r %r" % (float(x), float(y)) for x, y in args) + "\n")
    if len(sys.argv) > 3:
        lookups = gpos_kern(font, order)
        letters = [gid[cmap[ord(c)]] for c in sys.argv[3] if ord(c) in cmap]
        for l in letters:
            for r in letters:
                v = pair_value(lookups, order[l], order[r]) if lookups else 0
                out.write("kern %d %d %d\n" % (l, r, v))
    out.close()


main()
