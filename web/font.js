// SPDX-License-Identifier: MIT
//
// The page's font: its face, made from its bytes (the page's font block) by
// a script of the head (head.js) before the body is parsed, which a browser
// makes ready at once, so that the page is laid out in it from its first
// frame; and whether it is there, for the terminal, which is opened in it.
//
// A face that a style sheet names is loaded only once text first needs it,
// and until it has loaded Chromium lays the page out in a fallback font,
// whose other widths wrap the page's words into other lines: everything
// below them moved once the font was there.

import { page } from 'absval-facts';
import { blockBytes } from './data-block.js';

// The terminal's fonts: the page's, then the browser's monospace.
export function terminalFonts() {
  return `${page.fontFamily}, monospace`;
}

// Adds the page's font to the document, from its block, which the head's
// script follows. Bytes that are no font make a face that fails (or, in
// some browsers, a constructor that throws): either is told by fontLoaded,
// which then finds no face of the font loaded.
export function addFont(document) {
  try {
    const face = new FontFace(page.fontFamily, blockBytes(document, page.fontBlock));
    face.loaded.catch(() => {});
    document.fonts.add(face);
  } catch {
    // told by fontLoaded
  }
}

// Resolves with whether the page's font draws Korean at `size` pixels.
export async function fontLoaded(document, size) {
  try {
    const faces = await document.fonts.load(`${size}px ${page.fontFamily}`, '절');
    return faces.some((face) => face.status === 'loaded');
  } catch {
    return false;
  }
}
