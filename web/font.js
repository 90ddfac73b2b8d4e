// SPDX-License-Identifier: MIT
//
// The page's font, given to the page by a script of its own in the page's
// head, which runs before the body is parsed: the font's face is made from
// its bytes (the page's font block), which a browser makes ready at once,
// so that the page is laid out in it from its first frame.
//
// A face that a style sheet names is loaded only once text first needs it,
// and until it has loaded Chromium lays the page out in a fallback font,
// whose other widths wrap the page's words into other lines: everything
// below them moved once the font was there. A face that cannot be made
// from the bytes is left out, and the page says so (page.js).

import { page } from 'absval-facts';
import { blockBytes } from './data-block.js';

// Bytes that are no font make a face that fails (or, in some browsers, a
// constructor that throws): either is told by the page, which then finds
// no face of its font loaded.
try {
  const face = new FontFace(page.fontFamily, blockBytes(document, page.fontBlock));
  face.loaded.catch(() => {});
  document.fonts.add(face);
} catch {
  // told by the page
}
