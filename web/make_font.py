#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Makes the page's own monospace font: a subset of a TrueType font to the
characters the page can be asked to draw, as WOFF2.

    make_font.py FONT.ttf OUT.woff2 [--euc-kr HEX]... [TEXT-FILE]...

Keeps printable ASCII, every character of the texts given as EUC-KR hex
bytes (the program's texts) and of the given UTF-8 files (the page's own
words). The subset is a modified version of
the font, which the SIL Open Font License forbids to carry the original's
reserved name, so it is renamed AbsvalMono; the licence travels with it.
"""
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

FAMILY = "AbsvalMono"


def main(font_path, out_path, *sources):
    text = "".join(chr(code) for code in range(0x20, 0x7F))
    sources = list(sources)
    while sources:
        source = sources.pop(0)
        if source == "--euc-kr":
            text += bytes.fromhex(sources.pop(0)).decode("euc_kr")
        else:
            with open(source, encoding="utf-8") as file:
                text += file.read()
    wanted = sorted({ch for ch in text if ch.isprintable()})

    font = TTFont(font_path)
    options = subset.Options()
    options.flavor = "woff2"
    options.layout_features = []
    options.hinting = False
    options.desubroutinize = True
    options.name_IDs = [0, 1, 2, 3, 4, 5, 6]
    subsetter = subset.Subsetter(options)
    subsetter.populate(text="".join(wanted))
    subsetter.subset(font)

    # Every name that carries the family takes the new one.
    names = font["name"]
    for record in names.names:
        if record.nameID in (1, 4):
            record.string = FAMILY
        elif record.nameID == 3:
            record.string = FAMILY + " subset"
        elif record.nameID == 6:
            record.string = FAMILY
    font.flavor = "woff2"
    font.save(out_path)

    missing = [ch for ch in wanted if ord(ch) not in font.getBestCmap()]
    if missing:
        sys.exit("make_font.py: the font has no glyph for: " + "".join(missing))


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit("usage: make_font.py FONT.ttf OUT.woff2 [--euc-kr HEX]... [TEXT-FILE]...")
    main(*sys.argv[1:])
