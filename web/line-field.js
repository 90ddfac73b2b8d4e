// SPDX-License-Identifier: MIT
//
// The phone's field: on a touch screen the line is typed in a text field
// below the terminal, which the phone's keyboard composes into natively; the
// field's text is the line being edited (the tty's), which the terminal
// shows as the field holds it. Enter sends it; an Enter that ends a
// composition sends it once the composition is done. Once no program reads,
// the field keeps what it holds.

export class LineField {
  // `form` holds `field`; the terminal in `box` takes no keys of its own
  // (the phone's keyboard would cover it), and a tap on it goes to the field.
  constructor(form, field, box, terminal, tty) {
    this.field = field;
    this.tty = tty;
    form.hidden = false;
    terminal.textarea.readOnly = true;
    terminal.textarea.setAttribute('inputmode', 'none');
    box.addEventListener('click', () => field.focus());
    let composing = false;
    let enterWaits = false;
    const send = () => {
      if (tty.enterLine(field.value)) {
        field.value = '';
      }
    };
    field.addEventListener('compositionstart', () => {
      composing = true;
    });
    field.addEventListener('compositionend', () => {
      composing = false;
      if (enterWaits) {
        enterWaits = false;
        setTimeout(send);  // after the composed text is in the field
      }
    });
    field.addEventListener('input', () => tty.setLine(field.value));
    field.addEventListener('keydown', (event) => {
      if (event.key === 'Enter' && (composing || event.isComposing)) {
        event.preventDefault();
        enterWaits = true;
      }
    });
    form.addEventListener('submit', (event) => {
      event.preventDefault();
      if (composing) {
        enterWaits = true;
      } else {
        send();
      }
    });
    field.disabled = false;
  }

  // The tty is opened for a run after the first: its line is what the
  // field holds (typed there since the last run ended).
  open() {
    this.tty.setLine(this.field.value);
  }

  focus() {
    this.field.focus();
  }
}
