import { describe, expect, it } from 'vitest';
import { keyFromEvent, keyLabel, OUTPUT_CHOICES, PAGE_KEY_NAMES, TRIGGER_CHOICES } from '../../src/keys';

describe('keyLabel', () => {
  it.each([
    ['left', 'Left mouse'],
    ['right', 'Right mouse'],
    ['middle', 'Middle mouse'],
    ['mouse4', 'Mouse 4'],
    ['mouse5', 'Mouse 5'],
    ['space', 'Space'],
    ['insert', 'Insert'],
    ['escape', 'Esc'],
    ['arrowleft', '←'],
    ['arrowright', '→'],
    ['arrowup', '↑'],
    ['arrowdown', '↓'],
    ['f1', 'F1'],
    ['numpad0', 'NUMPAD0'],
    ['rctrl', 'RCTRL'],
    ['pageup', 'PAGEUP'],
    ['', ''],
  ])('%j reads %j', (name, label) => {
    expect(keyLabel(name)).toBe(label);
  });

  it('shows nothing for a value that is not a text', () => {
    expect(keyLabel(undefined)).toBe('');
    expect(keyLabel(42)).toBe('');
  });
});

describe('keyFromEvent', () => {
  it.each([
    ['KeyA', 'a'],
    ['KeyZ', 'z'],
    ['Digit0', '0'],
    ['Digit9', '9'],
    ['ShiftLeft', 'shift'],
    ['ShiftRight', 'rshift'],
    ['ControlLeft', 'ctrl'],
    ['ControlRight', 'rctrl'],
    ['AltLeft', 'alt'],
    ['AltRight', 'ralt'],
    ['Space', 'space'],
    ['Tab', 'tab'],
    ['Enter', 'enter'],
    ['Backspace', 'backspace'],
    ['CapsLock', 'capslock'],
    ['Insert', 'insert'],
    ['Delete', 'delete'],
    ['Home', 'home'],
    ['End', 'end'],
    ['PageUp', 'pageup'],
    ['PageDown', 'pagedown'],
    ['ArrowUp', 'arrowup'],
    ['ArrowLeft', 'arrowleft'],
    ['F1', 'f1'],
    ['F12', 'f12'],
    ['Numpad0', 'numpad0'],
    ['Numpad9', 'numpad9'],
    ['ScrollLock', 'scrolllock'],
    ['NumLock', 'numlock'],
    ['PrintScreen', 'printscreen'],
  ])('%s is named %s', (code, name) => {
    expect(keyFromEvent({ code })).toBe(name);
  });

  it.each(['Minus', 'Escape', 'NumpadEnter', 'NumpadAdd', 'NumpadDecimal', 'F13', 'MetaLeft', 'ContextMenu', 'Pause', 'Backquote', '', 'Unidentified'])(
    '%j has no name',
    (code) => {
      expect(keyFromEvent({ code })).toBeNull();
    },
  );

  it('names by position, not by the character typed', () => {
    // The key labelled A on a French keyboard sits where Q is.
    expect(keyFromEvent({ code: 'KeyQ', key: 'a' } as { code: string })).toBe('q');
  });
});

describe('choice lists', () => {
  it('hold 82 key names and 84 choices of each kind', () => {
    expect(PAGE_KEY_NAMES).toHaveLength(82);
    expect(new Set(PAGE_KEY_NAMES).size).toBe(82);
    expect(TRIGGER_CHOICES).toHaveLength(84);
    expect(OUTPUT_CHOICES).toHaveLength(84);
    expect(TRIGGER_CHOICES.slice(0, 3)).toEqual(['mouse4', 'mouse5', 'a']);
    expect(OUTPUT_CHOICES.slice(0, 4)).toEqual(['left', 'right', 'middle', 'a']);
    expect(OUTPUT_CHOICES).not.toContain('scrolllock');
    expect(PAGE_KEY_NAMES).not.toContain('escape');
  });
});
