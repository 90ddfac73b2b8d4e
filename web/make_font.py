#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Makes the page's own monospace font: a subset of a TrueType font to the
characters the page can be asked to draw, as WOFF2.

    make_font.py FONT.ttf OUT.woff2 --facts FACTS.json [TEXT-FILE]...

Keeps printable ASCII, every character of the program's texts (the facts'
texts, in UTF-8) and of the given UTF-8 files (the page's own words). The
subset is a modified version of the font, which the SIL Open Font License
forbids to carry the original's reserved name, so it is renamed to the
facts' page.fontFamily; the licence travels with it.
"""
import argparse
import json
import sys

from fontTools import subset
from fontTools.ttLib import TTFont


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("font")
    parser.add_argument("out")
    parser.add_argument("--facts", required=True)
    parser.add_argument("sources", nargs="*")
    args = parser.parse_intermixed_args()

    with open(args.facts, encoding="utf-8") as file:
        facts = json.load(file)
    family = facts["page"]["fontFamily"]
    text = "".join(chr(code) for code in range(0x20, 0x7F))
    text += "".join(entry["text"] for entry in facts["texts"].values())
    for source in args.sources:
        with open(source, encoding="utf-8") as file:
            text += file.read()
    wanted = sorted({ch for ch in text if ch.isprintable()})

    # The subset keeps the original's time of modification, not the build's,
    # so that the same sources make the same font, and the same page.
    font = TTFont(args.font, recalcTimestamp=False)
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
