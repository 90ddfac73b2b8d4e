// SPDX-License-Identifier: MIT
//
// The page's tty, an xterm.js add-on, which stands between the terminal and
// the program's descriptors, as Linux's tty stands between a terminal and a
// program, and owns what is between them:
//
//   keys        what the terminal sends, and what an input method commits at
//               it (input-method.js), go to the line editor (line-editor.js)
//               from the moment the terminal opens (type-ahead), until a
//               run ends (hangup): then keys are left alone, and the line
//               being edited stays on the screen as it was, until the next
//               run opens
//   read queue  the lines the editor sent, and the ends of input, until the
//               program reads them (input-queue.js); an interrupt drops them
//   descriptors each run's (open): standard input, which reads the queue
//               and can wait on it (program.js has the pause), and standard
//               output and error, which decode the program's EUC-KR as it
//               comes, so that a character split across two writes still
//               shows (wasi-host.js has what a descriptor is)
//   output      what the program writes, the editor's echo, and the blank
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
import { InputQueue } from './input-queue.js';
import { LineEditor } from './line-editor.js';
import { WASI } from './wasi-host.js';

export class Tty {
  // `screen` (a Screen) paints; `transcript` (a Transcript) tells screen
  // readers.
  constructor(screen, transcript) {
    this.screen = screen;
    this.transcript = transcript;
    this.queue = new InputQueue();
    this.typed = { line: '', preedit: '' };
    this.editor = new LineEditor({
      echo: (echoed) => {
        screen.showLine(echoed);
        this.retyped({ line: echoed });
      },
      leave: (echoed, end) => {
        this.stays(echoed + end);
        screen.leaveLine(echoed, crlf(end));
        this.retyped({ line: '' });
      },
      send: (line) => this.queue.push(line),
      endOfInput: () => this.queue.end(),
      interrupt: (status) => this.queue.interrupt(status),
    });
    this.inputMethod = new InputMethod((text) => this.receive(text), (preedit) => {
      screen.showPreedit(preedit);
      this.retyped({ preedit });
    });
    this.hungUp = false;
    this.atRowStart = true;  // whether what stays on the screen ends a row
    this.readerWaits = new Emitter();
    this.onReaderWaits = this.readerWaits.event;
    this.typing = new Emitter();
    this.onTyping = this.typing.event;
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

  // Loaded once the terminal is open: the input method takes the events of
  // its text area.
  activate(terminal) {
    this.subscription = terminal.onData((data) => this.receive(data));
    this.inputMethod.attach(terminal);
  }

  dispose() {
    this.subscription.dispose();
  }

  // Whether a key of the terminal's (its keydown, keypress or keyup) is the
  // input method's, and so no key of the terminal's own.
  takesKey(event) {
    return this.inputMethod.takesKey(event);
  }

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

  // The descriptors of a run: standard input, output and error. After a run
  // that has ended, the next starts after a blank line, with what was sent
  // to the last dropped; an interrupt before it has done its work (it
  // dropped what was typed).
  open() {
    if (this.hungUp) {
      this.hungUp = false;
      this.queue.clear();
      this.write(this.atRowStart ? '\n' : '\n\n');
    }
    this.queue.forgetInterrupt();
    return [new TtyInput(this), new TtyOutput(this), new TtyOutput(this)];
  }

  // The run has ended, or none will start: keys are left alone from now on.
  hangup() {
    this.editor.leave();
    this.hungUp = true;
  }

  // Output: `text`, whose line ends are line feeds.
  write(text) {
    this.stays(text);
    this.screen.output(crlf(text));
  }

  // `text` now stays on the screen: the first of its rows goes on in the
  // last row, each other begins a row of its own.
  stays(text) {
    if (text !== '') {
      this.atRowStart = text.endsWith('\n');
    }
    this.transcript.record(text.split('\n'));
  }
}

// Standard input: the lines sent, a read at most a line.
class TtyInput {
  constructor(tty) {
    this.queue = tty.queue;
    this.readerWaits = tty.readerWaits;
    this.rights = WASI.RIGHTS_FD_READ;
  }

  read(buffer) {
    const bytes = this.queue.take(buffer.length);
    if (bytes === null) {
      return null;
    }
    buffer.set(bytes);
    return bytes.length;
  }

  // Resolves once there is something to read, with null, or once an
  // interrupt came, with the exit status it asks for.
  wait() {
    this.readerWaits.fire();
    return new Promise((resolve) => {
      const over = () => {
        if (!this.queue.empty || this.queue.interruptStatus !== null) {
          subscription.dispose();
          resolve(this.queue.interruptStatus);
        }
      };
      const subscription = this.queue.onSent(over);
      over();
    });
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
