#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Makes the page's own monospace font: a subset of a TrueType font to the
characters the page can be asked to draw, as WOFF2.

    make_font.py FONT.ttf OUT.woff2 --facts FACTS.json [TEXT-FILE]...
                 [--sources-in LIST]...

Keeps printable ASCII, every character of the program's texts (the facts'
texts, in UTF-8) and of the given UTF-8 files (the page's own words: its
HTML, and the modules that each LIST names, a path a line, as bundle.mjs
writes what a bundle read), and
adds the combining marks that a terminal draws over their characters. The
subset is a modified version of the font, which the SIL Open Font License
forbids to carry the original's reserved name, so it is renamed to the
facts' page.fontFamily; the licence travels with it.
"""
import argparse
import json
import sys

from fontTools import subset
from fontTools.pens.transformPen import TransformPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

# The combining marks that the font draws, each as the spacing accent it has
# (the font has no combining marks): the accent's outline moved back to
# stand centred over a cell's width before it, with no advance of its own,
# so that the mark is drawn over the character before it, in that
# character's cell, as a terminal draws it. A mark that the visitor's fonts
# gave instead could be drawn after its character.
COMBINING = {
    0x0300: 0x0060,  # grave
    0x0301: 0x00B4,  # acute
    0x0302: 0x005E,  # circumflex
    0x0303: 0x007E,  # tilde
    0x0306: 0x02D8,  # breve
    0x0307: 0x02D9,  # dot above
    0x0308: 0x00A8,  # diaeresis
    0x030A: 0x02DA,  # ring above
    0x030B: 0x02DD,  # double acute
    0x030C: 0x02C7,  # caron
    0x0327: 0x00B8,  # cedilla
    0x0328: 0x02DB,  # ogonek
}


def add_combining_marks(font):
    """Adds the COMBINING marks to `font`, made from its spacing accents."""
    cmap = font.getBestCmap()
    glyphs = font.getGlyphSet()
    glyf = font["glyf"]
    order = font.getGlyphOrder()
    cell = font["hmtx"][cmap[ord("0")]][0]
    for mark, accent in COMBINING.items():
        source = cmap[accent]
        centre = (glyf[source].xMin + glyf[source].xMax) / 2
        pen = TTGlyphPen(glyphs)
        glyphs[source].draw(TransformPen(pen, (1, 0, 0, 1, round(-cell / 2 - centre), 0)))
        name = f"uni{mark:04X}"
        glyph = pen.glyph()
        glyph.recalcBounds(glyf)
        order.append(name)
        glyf[name] = glyph
        font["hmtx"][name] = (0, glyph.xMin)
        for table in font["cmap"].tables:
            if table.isUnicode():
                table.cmap[mark] = name
    font.setGlyphOrder(order)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("font")
    parser.add_argument("out")
    parser.add_argument("--facts", required=True)
    parser.add_argument("sources", nargs="*")
    parser.add_argument("--sources-in", action="append", default=[])
    args = parser.parse_intermixed_args()
    for listing in args.sources_in:
        with open(listing, encoding="utf-8") as file:
            args.sources += file.read().splitlines()

    with open(args.facts, encoding="utf-8") as file:
        facts = json.load(file)
    family = facts["page"]["fontFamily"]
    text = "".join(chr(code) for code in range(0x20, 0x7F))
    text += "".join(entry["text"] for entry in facts["texts"].values())
    for source in args.sources:
        with open(source, encoding="utf-8") as file:
            text += file.read()
    text += "".join(chr(mark) for mark in COMBINING)
    wanted = sorted({ch for ch in text if ch.isprintable()})

    # The subset keeps the original's time of modification, not the build's,
    # so that the same sources make the same font, and the same page.
    font = TTFont(args.font, recalcTimestamp=False)
    add_combining_marks(font)
    options = subset.Options()
    options.flavor = "woff2"
    options.layout_features = []
    options.hinting = False
    options.desubroutinize = True
    options.name_IDs = [0, 1, 2, 3, 4, 5, 6]
    # A character that no font of the visitor's has is drawn with the
    # subset's missing glyph: the original's box, not the empty glyph that
    # fontTools leaves by default, so that it shows rather than a blank.
    options.notdef_outline = True
    subsetter = subset.Subsetter(options)
    subsetter.populate(text="".join(wanted))
    subsetter.subset(font)

    # Every name that carries the family takes the new one.
    names = font["name"]
    for record in names.names:
        if record.nameID in (1, 4, 6):
            record.string = family
        elif record.nameID == 3:
            record.string = family + " subset"
    font.flavor = "woff2"
    font.save(args.out)

    missing = [ch for ch in wanted if ord(ch) not in font.getBestCmap()]
    if missing:
        sys.exit("make_font.py: the font has no glyph for: " + "".join(missing))


if __name__ == "__main__":
    main()
