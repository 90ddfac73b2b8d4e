// SPDX-License-Identifier: MIT
//
// The page's data blocks, read: <script> elements of a type that no browser
// runs, each holding bytes in base64, whose ids are the facts' (the font's
// in the head, the program's last in the body). web/make_page.py writes
// them (its data_block); this is where they are read.
//
// A block is read whole once the parser has gone past it (a node follows
// it: the head's script after the font's block, the page's last line end
// after the program's), or has read the whole page. On a slow phone that is
// well before DOMContentLoaded, which waits behind the terminal's first
// frames and the end of the page's load.

// The bytes of the data block whose id is `id`, which has been read whole
// (a script after it in the document may read it at once: the font's, in
// the head).
export function blockBytes(document, id) {
  const text = document.getElementById(id).textContent.trim();
  if (Uint8Array.fromBase64) {
    return Uint8Array.fromBase64(text);
  }
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) {
    bytes[i] = binary.charCodeAt(i);
  }
  return bytes;
}

// Resolves with the bytes of the data block whose id is `id`, once it has
// been read whole.
export function readBlock(document, id) {
  const read = () => document.readyState !== 'loading'
    || Boolean(document.getElementById(id)?.nextSibling);
  return new Promise((resolve) => {
    if (read()) {
      resolve();
      return;
    }
    const observer = new MutationObserver(() => {
      if (read()) {
        observer.disconnect();
        resolve();
      }
    });
    observer.observe(document.body, { childList: true });
    document.addEventListener('DOMContentLoaded', () => {
      observer.disconnect();
      resolve();
    }, { once: true });
  }).then(() => blockBytes(document, id));
}
