// The page against the native side: the facts file is written by the native test program
// vorla_page_facts (scripts/test-all.sh runs it and names the file in VORLA_PAGE_FACTS).

import { existsSync, readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { PAGE_DEFAULTS } from '../../src/config';
import { keyFromEvent, OUTPUT_CHOICES, PAGE_KEY_NAMES, TRIGGER_CHOICES } from '../../src/keys';
import { DOUBLE_TIMINGS, DRAG_TIMINGS, LATENESS_TIMING } from '../../src/timing';

interface Facts {
  getDefaults: string;
  keyTable: string[];
  mouseOutputNames: string[];
  mouseTriggerNames: string[];
  nameChecks: Record<string, { trigger: boolean; output: boolean }>;
  durationRanges: { block: string; member: string; label?: string; min?: number; max?: number; unbounded?: boolean }[];
}

const named = process.env.VORLA_PAGE_FACTS;
const path = named ?? resolve(__dirname, '../../../build/linux/page-facts.json');
const present = existsSync(path);
if (named && !present) throw new Error(`${named} is missing: run the native build's vorla_page_facts first.`);
const facts: Facts | null = present ? (JSON.parse(readFileSync(path, 'utf8')) as Facts) : null;

// Every code the browser can report for a key the program may know.
const CODES = [
  ...Array.from({ length: 26 }, (_, i) => `Key${String.fromCharCode(65 + i)}`),
  ...Array.from({ length: 10 }, (_, i) => `Digit${i}`),
  ...Array.from({ length: 24 }, (_, i) => `F${i + 1}`),
  ...Array.from({ length: 10 }, (_, i) => `Numpad${i}`),
  'Space', 'Tab', 'Enter', 'Backspace', 'CapsLock', 'Insert', 'Delete', 'Home', 'End', 'PageUp',
  'PageDown', 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'ShiftLeft', 'ShiftRight',
  'ControlLeft', 'ControlRight', 'AltLeft', 'AltRight', 'MetaLeft', 'MetaRight', 'ContextMenu',
  'ScrollLock', 'NumLock', 'PrintScreen', 'Pause', 'Escape', 'Minus', 'Equal', 'BracketLeft',
  'BracketRight', 'Backslash', 'Semicolon', 'Quote', 'Backquote', 'Comma', 'Period', 'Slash',
  'IntlBackslash', 'NumpadAdd', 'NumpadSubtract', 'NumpadMultiply', 'NumpadDivide',
  'NumpadDecimal', 'NumpadEnter',
];

describe.skipIf(!facts)('the page against the native side', () => {
  const f = facts as Facts;

  it('PAGE_DEFAULTS serialised is the get_defaults answer, byte for byte', () => {
    expect(JSON.stringify(PAGE_DEFAULTS)).toBe(f.getDefaults);
  });

  it('the page names every native key except Escape, and no other', () => {
    expect([...PAGE_KEY_NAMES].sort()).toEqual(f.keyTable.filter((n) => n !== 'escape').sort());
    expect(TRIGGER_CHOICES.slice(0, 2)).toEqual(f.mouseTriggerNames);
    expect(OUTPUT_CHOICES.slice(0, 3)).toEqual(f.mouseOutputNames);
  });

  it('every name a trigger picker can give is a native trigger name', () => {
    const recordable = new Set<string>(['mouse4', 'mouse5', ...TRIGGER_CHOICES]);
    for (const code of CODES) {
      const name = keyFromEvent({ code });
      if (name) recordable.add(name);
    }
    for (const name of recordable) expect({ name, ...f.nameChecks[name] }).toMatchObject({ name, trigger: true });
  });

  it('every name an output picker can give is a native output name', () => {
    const recordable = new Set<string>(OUTPUT_CHOICES);
    for (const code of CODES) {
      const name = keyFromEvent({ code });
      if (name) recordable.add(name);
    }
    for (const name of recordable) expect({ name, ...f.nameChecks[name] }).toMatchObject({ name, output: true });
    // The side buttons are triggers only, the buttons outputs only.
    for (const name of f.mouseTriggerNames) expect(f.nameChecks[name].output).toBe(false);
    for (const name of f.mouseOutputNames) expect(f.nameChecks[name].trigger).toBe(false);
  });

  it('the timing fields have the native validation ranges, and every duration has a field', () => {
    const page = [
      ...DRAG_TIMINGS.map((t) => ({ block: 'drag', member: t.member, label: t.label, min: t.min, max: t.max })),
      ...[...DOUBLE_TIMINGS, LATENESS_TIMING].map((t) => ({
        block: 'double',
        member: t.member,
        label: t.label,
        min: t.min,
        max: t.max,
      })),
    ];
    const native = f.durationRanges.map(({ block, member, label, min, max }) => ({ block, member, label, min, max }));
    const key = (r: { block: string; member: string }) => `${r.block}.${r.member}`;
    expect([...page].sort((a, b) => key(a).localeCompare(key(b)))).toEqual(
      [...native].sort((a, b) => key(a).localeCompare(key(b))),
    );
  });
});
