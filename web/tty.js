// SPDX-License-Identifier: MIT
//
// The page's tty, an xterm.js add-on, which stands between the terminal and
// the program's descriptors, as Linux's tty stands between a terminal and a
// program, and owns what is between them:
//
//   receive     what the terminal sends, and what an input method commits at
//               it (input-method.js), goes to the line editor (line-editor.js)
//               from the moment the terminal opens (type-ahead), until a
//               run ends (hangup): then keys are left alone, and the line
//               being edited stays on the screen as it was, until the next
//               run opens
//   read        the lines the editor sent, and the ends of input, wait in
//               the tty's read buffer until the program reads them; a read
//               takes at most a line. An interrupt flushes the buffer and
//               is the tty's news to the run it was last opened for: its
//               standard input is told the exit status the interrupt asks
//               for (130 for Ctrl-C, 131 for Ctrl-\), as a shell tells a
//               program ended by a signal
//   open        each run's descriptors: standard input, which reads from
//               the tty and asks it to say when it can (program.js has the
//               pause), and standard output and error, which decode the
//               program's EUC-KR as it comes, so that a character split
//               across two writes still shows (wasi-host.js has what a
//               descriptor is)
//   write       what the program writes, the editor's echo, and the blank
//               line between runs, which the tty writes itself: each line
//               feed becomes CR LF, as a terminal's output does, and goes to
//               the Screen, which paints it; what stays on the screen goes
//               to the Transcript too, as rows, for screen readers
//
//   onReaderWaits    an event, fired each time a read starts to wait for a
//                    line
//   onTyping         an event, fired with whether a line is being typed:
//                    something typed and not yet sent, in the line being
//                    edited or composed by an input method, each time that
//                    changes

import { Emitter } from './emitter.js';
import { InputMethod } from './input-method.js';
import { LineEditor } from './line-editor.js';
import { WASI } from './wasi-host.js';

export class Tty {
  // `screen` (a Screen) paints; `transcript` (a Transcript) tells screen
  // readers.
  constructor(screen, transcript) {
    this.screen = screen;
    this.transcript = transcript;
    this.readBuffer = [];  // sent and not yet read: a Uint8Array a line, null an end of input
    this.typed = { line: '', preedit: '' };
    this.editor = new LineEditor({
      echo: (echoed) => {
        screen.showLine(echoed);
        this.retyped({ line: echoed });
      },
      commit: (echoed, end) => {
        this.transcribe(echoed + end);
        screen.commitLine(echoed, crlf(end));
        this.retyped({ line: '' });
      },
      send: (line) => this.sent(line),
      endOfInput: () => this.sent(null),
      interrupt: (status) => {
        this.readBuffer = [];
        this.reader?.signal(status);
      },
    });
    this.inputMethod = new InputMethod((text) => this.receive(text), (preedit) => {
      screen.showPreedit(preedit);
      this.retyped({ preedit });
    });
    this.hungUp = false;
    this.atRowStart = true;  // whether what stays on the screen ends a row
    this.reader = null;  // the standard input of the run last opened
    this.readerWaits = new Emitter();
    this.onReaderWaits = this.readerWaits.event;
    this.typing = new Emitter();
    this.onTyping = this.typing.event;
  }

  // Loaded once the terminal is open: the terminal's data, and the events
  // of its text area (the input method's), come here; dispose() undoes it.
  activate(terminal) {
    this.subscriptions = [terminal.onData((data) => this.receive(data)), this.inputMethod.attach(terminal)];
  }

  dispose() {
    for (const subscription of this.subscriptions ?? []) {
      subscription.dispose();
    }
    this.subscriptions = [];
  }

  // Whether a key of the terminal's (its keydown, keypress or keyup) is the
  // input method's, and so no key of the terminal's own.
  takesKey(event) {
    return this.inputMethod.takesKey(event);
  }

  // ---- Keys in

  // Keys, as typed.
  receive(keys) {
    if (!this.hungUp) {
      this.editor.receive(keys);
    }
  }

  // The whole line being edited at once, as a text field holds it.
  setLine(text) {
    if (!this.hungUp) {
      this.editor.setLine(text);
    }
  }

  // Sends `text` as the line, as Enter after it would; returns whether it
  // was taken (no run has ended since the last opened).
  enterLine(text) {
    if (this.hungUp) {
      return false;
    }
    this.editor.setLine(text);
    this.editor.receive('\r');
    return true;
  }

  // What is typed and not yet sent is now `change` (its line, its preedit).
  retyped(change) {
    const was = this.typed.line !== '' || this.typed.preedit !== '';
    this.typed = { ...this.typed, ...change };
    const now = this.typed.line !== '' || this.typed.preedit !== '';
    if (now !== was) {
      this.typing.fire(now);
    }
  }

  // ---- Reads

  // A line, or an end of input (null), was sent.
  sent(line) {
    this.readBuffer.push(line);
    this.reader?.wake();
  }

  // A read into `buffer`: what was sent, up to the end of its first line;
  // returns how many bytes it filled (0 at an end of input), or null when
  // nothing has been sent yet.
  read(buffer) {
    if (this.readBuffer.length === 0) {
      return null;
    }
    const first = this.readBuffer[0];
    if (first === null) {
      this.readBuffer.shift();
      return 0;
    }
    const length = Math.min(buffer.length, first.length);
    buffer.set(first.subarray(0, length));
    if (length === first.length) {
      this.readBuffer.shift();
    } else {
      this.readBuffer[0] = first.subarray(length);
    }
    return length;
  }

  // ---- Runs

  // The descriptors of a run: standard input, output and error. After a run
  // that has ended, the next starts after a blank line, with what was sent
  // to the last dropped.
  open() {
    if (this.hungUp) {
      this.hungUp = false;
      this.readBuffer = [];
      this.write(this.atRowStart ? '\n' : '\n\n');
    }
    this.reader = new TtyInput(this);
    return [this.reader, new TtyOutput(this), new TtyOutput(this)];
  }

  // The run has ended, or none will start: keys are left alone from now on.
  hangup() {
    this.editor.flush();
    this.hungUp = true;
  }

  // ---- Output

  // `text`, whose line ends are line feeds.
  write(text) {
    this.transcribe(text);
    this.screen.output(crlf(text));
  }

  // `text` now stays on the screen: the first of its rows goes on in the
  // last row, each other begins a row of its own.
  transcribe(text) {
    if (text !== '') {
      this.atRowStart = text.endsWith('\n');
    }
    this.transcript.record(text.split('\n'));
  }
}

// Standard input: reads from the tty, a read at most a line. It is told
// the tty's interrupts from the moment the run opens it, so that one that
// comes before the program reads ends the run as well.
class TtyInput {
  constructor(tty) {
    this.tty = tty;
    this.rights = WASI.RIGHTS_FD_READ;
    this.signalled = null;  // the exit status an interrupt asked for
    this.waiting = null;    // while a read waits: what ends the wait
  }

  read(buffer) {
    return this.tty.read(buffer);
  }

  // An interrupt asks that the run end with `status`.
  signal(status) {
    this.signalled ??= status;
    this.wake();
  }

  // Resolves once there is something to read, with null, or once an
  // interrupt came, with the exit status it asks for.
  wait() {
    this.tty.readerWaits.fire();
    return new Promise((resolve) => {
      this.waiting = resolve;
      this.wake();
    });
  }

  // Something was sent, or an interrupt came: a wait ends.
  wake() {
    if (this.waiting !== null && (this.signalled !== null || this.tty.readBuffer.length > 0)) {
      const resolve = this.waiting;
      this.waiting = null;
      resolve(this.signalled);
    }
  }

  close() {}
}

// Standard output or error: the program's EUC-KR, decoded as it comes.
class TtyOutput {
  constructor(tty) {
    this.tty = tty;
    this.rights = WASI.RIGHTS_FD_WRITE;
    this.decoder = new TextDecoder('euc-kr');
  }

  write(buffer) {
    this.show(this.decoder.decode(buffer, { stream: true }));
    return buffer.length;
  }

  // Writes out what the decoder still holds: the end of a character that
  // never came shows as a replacement character.
  close() {
    this.show(this.decoder.decode());
  }

  show(text) {
    if (text !== '') {
      this.tty.write(text);
    }
  }
}

// `text` as a terminal shows it: each line feed a CR LF.
function crlf(text) {
  return text.replace(/\n/g, '\r\n');
}
