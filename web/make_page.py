#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Makes the web page: one self-contained HTML file, which works the same
opened from disk as served from any path of any static web server.

    make_page.py TEMPLATE OUT --facts FACTS.json --font FONT.woff2
                 [--wasm PROGRAM.wasm] [--style FILE]...
                 [--head-script FILE]... [--script FILE]...
                 [--late-script FILE]...

Into the template go, where it marks them:
  @STYLES@       the style sheets, each in a <style> element
  @FONT@         the font, in base64, in a data block (a <script> of type
                 font/woff2, which no browser runs) whose id is the facts'
                 page.fontBlock; then the head scripts, each in a <script>
                 element, in order, which run before the body is parsed
  @FONT_FAMILY@  the font's family (the facts' page.fontFamily)
  @SCRIPTS@      the scripts, each in a <script> element, in order; then
                 the program, gzip-compressed, in base64, in a data block (a
                 <script> of type application/wasm, which no browser runs)
                 whose id is the facts' page.programBlock. It comes last so
                 that, on a slow link, it arrives while the scripts are
                 compiled and run, which would otherwise wait for it; then
                 the late scripts, each in a <script> element, which nothing
                 the prompt needs waits for: their bytes come after the
                 program's.
  @CSP@          the Content-Security-Policy: these scripts alone, by their
                 SHA-256 hashes, WebAssembly compiled from bytes
                 ('wasm-unsafe-eval'), inline styles (the terminal writes its
                 own), images from data: URLs only, nothing fetched (the
                 font is made from its block's bytes), no form sent, no base
                 URL
A script's note naming its source map is dropped: the map is not shipped.
"""
import argparse
import base64
import gzip
import hashlib
import json
import re
import sys


def embeddable(name, text, element):
    """The text, checked that it cannot end its element early."""
    for forbidden in ("</" + element, "<!--"):
        if forbidden in text.lower():
            sys.exit(f"make_page.py: {name} holds {forbidden!r} and cannot be inlined")
    return text


def data_block(kind, block_id, data):
    """The bytes `data` in base64, in a <script> of type `kind`, which no
    browser runs, whose id is `block_id`: the one form of a data block, which
    web/data-block.js reads."""
    return f'<script type="{kind}" id="{block_id}">{base64.b64encode(data).decode()}</script>'


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("template")
    parser.add_argument("out")
    parser.add_argument("--facts", required=True)
    parser.add_argument("--font", required=True)
    parser.add_argument("--wasm")
    parser.add_argument("--style", action="append", default=[])
    parser.add_argument("--head-script", action="append", default=[])
    parser.add_argument("--script", action="append", default=[])
    parser.add_argument("--late-script", action="append", default=[])
    args = parser.parse_args()

    with open(args.template, encoding="utf-8") as file:
        page = file.read()
    with open(args.facts, encoding="utf-8") as file:
        facts = json.load(file)["page"]

    styles = []
    for name in args.style:
        with open(name, encoding="utf-8") as file:
            styles.append(f"<style>\n{embeddable(name, file.read(), 'style')}</style>")

    hashes = []

    def inlined(names):
        """The scripts, each in a <script> element, their hashes kept."""
        elements = []
        for name in names:
            with open(name, encoding="utf-8") as file:
                text = re.sub(r"^//# sourceMappingURL=.*\n?", "", file.read(), flags=re.M)
            text = embeddable(name, text, "script")
            digest = base64.b64encode(hashlib.sha256(text.encode("utf-8")).digest()).decode()
            hashes.append(f"'sha256-{digest}'")
            elements.append(f"<script>{text}</script>")
        return elements

    with open(args.font, "rb") as file:
        head = [data_block("font/woff2", facts["fontBlock"], file.read())] + inlined(args.head_script)

    blocks = []
    if args.wasm:
        with open(args.wasm, "rb") as file:
            program = file.read()
        # Compressed, it is a third of its size in the page, and a compressed
        # page does not compress it again; the same bytes make the same page.
        packed = gzip.compress(program, compresslevel=9, mtime=0)
        blocks.append(data_block("application/wasm", facts["programBlock"], packed))
    scripts = inlined(args.script)
    late = inlined(args.late_script)

    policy = "; ".join([
        "default-src 'none'",
        "script-src " + " ".join(hashes + ["'wasm-unsafe-eval'"]),
        "style-src 'unsafe-inline'",
        "img-src data:",
        "base-uri 'none'",
        "form-action 'none'",
    ])

    for marker, value in (("<!-- @STYLES@ -->", "\n".join(styles)),
                          ("<!-- @SCRIPTS@ -->", "\n".join(scripts + blocks + late)),
                          ("<!-- @FONT@ -->", "\n".join(head)),
                          ("@CSP@", policy)):
        if page.count(marker) != 1:
            sys.exit(f"make_page.py: {args.template} must mark {marker} once")
        page = page.replace(marker, value)
    page = page.replace("@FONT_FAMILY@", facts["fontFamily"])

    with open(args.out, "w", encoding="utf-8") as file:
        file.write(page)


if __name__ == "__main__":
    main()
