// SPDX-License-Identifier: MIT
//
// What an input method types at the terminal: a Hangul one, say, composes a
// syllable from keys in a preedit and commits it when the next key comes (a
// digit, a space, Enter, Backspace, Ctrl-U, a click elsewhere). The text it
// commits goes on once, in the order typed, as a terminal hands it to its
// line; the preedit shows where the line is being edited until it is
// committed or erased. When the focus leaves the terminal while a syllable
// is composed (for another window, the page's button, the phone's field),
// the syllable is committed, as a text field commits it.
//
// xterm.js 6.0.0 (the last release) takes the committed text from its hidden
// text area on a timer after the composition ends, and each engine ends one
// in its own way: Firefox commits by an insertText after compositionend,
// which xterm.js drops once it has seen a key down, so the syllable never
// reached the line; WebKitGTK ends a composition twice, and both timers
// could send the syllable; on a busy machine Chromium sends the committed
// text as a keypress too, which xterm.js sends besides. So the text area's
// composition and input events, and the keys the input method processes,
// are kept from xterm.js here. The text area is emptied whenever what it
// holds has been committed, so what it holds outside a composition is new
// text, however many events an engine ends a composition with. Chromium
// tells the text area's blur before the composition's end, and xterm.js
// empties the text area on blur: what it holds is committed first.
// Firefox with fcitx5, on a busy machine, ends a composition that the
// focus leaves with its syllable and then, once the text area has lost the
// focus, inserts the same syllable again (the input method's own commit as
// the focus goes): what the last composition committed, inserted again
// while the focus is away, is that syllable, and goes on once; so is what
// WebKitGTK with ibus inserts from a composition that has already ended
// (it ended one that Alt+Tab left with its syllable, then inserted the
// syllable twice more, each time with an end of its own). Firefox
// with ibus, on a busy machine, has the input method take the preedit back
// as the focus leaves and end the composition empty, and the commit that
// follows never comes once the window has lost the focus: a preedit taken
// back without a key, by a composition that ends empty, is committed when
// the text area loses the focus, as a terminal's input method commits it,
// unless its commit came first (Firefox with fcitx5 sends it then).

export class InputMethod {
  // `receive(text)` takes what was committed (the tty's keys);
  // `showPreedit(text)` shows what is being composed ('' once nothing is).
  constructor(receive, showPreedit) {
    this.receive = receive;
    this.showPreedit = showPreedit;
    this.composing = false;
    this.tookKeyDown = false;      // whether the last keydown was the input method's
    this.terminalKeyDown = false;  // whether a key the terminal took is down
    this.away = false;             // whether the text area has lost the focus
    this.lastCommitted = '';       // what the last composition committed, until a key or a new one
    this.shown = '';               // the preedit last shown, until a key of the input method's
    this.takenBack = '';           // a preedit taken back without a key, by a composition that ended empty
  }

  // Takes the events of the terminal's text area before xterm.js does:
  // they are caught on their way down, on the terminal's element. Returns
  // what gives them back (its dispose()).
  attach(terminal) {
    this.textarea = terminal.textarea;
    const listening = new AbortController();
    const listen = (type, handle) => terminal.element.addEventListener(type, handle,
      { capture: true, signal: listening.signal });
    const take = (type, handle) => listen(type, (event) => {
      if (event.target === this.textarea) {
        event.stopPropagation();
        handle(event);
      }
    });
    // What the text area holds as a composition starts is no text of the
    // input method's (xterm.js puts a selection there to be copied), and
    // the composition replaces it.
    take('compositionstart', () => {
      this.composing = true;
      this.lastCommitted = '';
      this.takenBack = '';
    });
    // (its text is in the text area only by the input event after it)
    take('compositionupdate', () => {});
    // A composition that ends with its text in place (Chromium's, at a
    // click elsewhere) has committed it.
    take('compositionend', () => {
      this.composing = false;
      const text = this.commit();
      this.lastCommitted = text || this.lastCommitted;
      this.takenBack = text === '' ? this.shown : '';
      this.shown = '';
    });
    take('input', (event) => {
      if (this.composing) {
        this.showPreedit(this.textarea.value);
        this.shown = this.textarea.value || this.shown;
      } else if (this.terminalKeyDown && event.inputType === 'insertText') {
        // The text of a key that the terminal took, and sent with the key
        // (some browsers' drivers type it once more).
        this.textarea.value = '';
      } else if (this.lastCommitted !== '' && this.textarea.value === this.lastCommitted
        && ((this.away && event.inputType === 'insertText') || event.inputType === 'insertFromComposition')) {
        // The syllable the last composition committed, once more.
        this.textarea.value = '';
      } else if (this.commit() !== '') {
        // (the commit of a preedit taken back, if it was one, came)
        this.takenBack = '';
      }
    });
    // (seen, not taken: xterm.js keeps its own account of the focus)
    listen('blur', (event) => {
      if (event.target !== this.textarea) {
        return;
      }
      this.away = true;
      if (this.composing) {
        this.composing = false;
        this.shown = '';
        this.lastCommitted = this.commit();
      } else if (this.takenBack !== '') {
        this.receive(this.takenBack);
        this.lastCommitted = this.takenBack;
        this.takenBack = '';
      }
    });
    listen('focus', (event) => {
      if (event.target === this.textarea) {
        this.away = false;
        this.lastCommitted = '';
        this.takenBack = '';
      }
    });
    return { dispose: () => listening.abort() };
  }

  // Whether a key (its keydown, keypress or keyup) is the input method's:
  // one it processes, or one pressed while it composes; a keypress is its
  // keydown's (on a busy machine Chromium sends the text the input method
  // commits as a keypress too, after a keydown the input method
  // processed). A key that is not goes to the terminal.
  takesKey(event) {
    if (event.type === 'keypress') {
      return this.tookKeyDown;
    }
    const taken = event.isComposing || event.keyCode === 229;
    if (event.type === 'keydown') {
      this.tookKeyDown = taken;
      this.terminalKeyDown = !taken;
      this.shown = '';
      this.takenBack = '';
      if (!taken) {
        this.lastCommitted = '';
      }
    } else {
      this.terminalKeyDown = false;
    }
    return taken;
  }

  // Commits what the text area holds, and empties it; returns it.
  commit() {
    const text = this.textarea.value;
    this.showPreedit('');
    if (text !== '') {
      this.textarea.value = '';
      this.receive(text);
    }
    return text;
  }
}
