// SPDX-License-Identifier: MIT
//
// The page's data blocks: <script> elements of a type that no browser runs,
// each holding bytes in base64 (web/make_page.py writes them): the font and
// the program.

// The bytes of the page's data block whose id is `id`.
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
