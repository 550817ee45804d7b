import { describe, expect, it } from 'vitest';
import { clampStep, parseProgress, spotlightRect, spotlightScroll, trapTab } from '../../src/lib/tutorialLogic';

describe('stored tutorial progress', () => {
  it.each([
    ['nothing stored', null, []],
    ['the worked example', '[0, 0, 3, 9, 2.5, -1, "2"]', [0, 3]],
    ['stored order kept', '[6, 2, 4, 2]', [6, 2, 4]],
    ['an object', '{"0": 1}', []],
    ['not JSON', 'steps 1 2', []],
    ['null', 'null', []],
    ['a number', '3', []],
    ['nested and odd members', '[[1], {"a": 1}, null, true, 1e0, 6.0, 7]', [1, 6]],
  ])('%s', (_name, stored, expected) => {
    expect(parseProgress(stored)).toEqual(expected);
  });
});

describe('steps', () => {
  it.each([
    [-3, 0],
    [0, 0],
    [4, 4],
    [6, 6],
    [11, 6],
    [Number.NaN, 0],
  ])('clamps %s to %s', (from, to) => {
    expect(clampStep(from)).toBe(to);
  });
});

describe('the spotlight', () => {
  it.each([
    // target top, target height, panel top, spotlight top, spotlight height
    ['grows the target by 7 pixels on every side', 100, 40, null, 93, 54],
    ['a target well above the panel is lit whole', 100, 40, 500, 93, 54],
    ['a target taller than the room ends 9 pixels above the panel', 48, 600, 422, 41, 372],
    ['a target under the panel leaves a line above it', 600, 100, 422, 413, 0],
  ])('%s', (_name, top, height, panelTop, spotTop, spotHeight) => {
    expect(spotlightRect({ top, left: 250, width: 300, height }, panelTop)).toEqual({
      top: spotTop,
      left: 243,
      width: 314,
      height: spotHeight,
    });
  });

  it.each([
    // target top, target height, panel top, window height, scroll
    ['a tall target comes to 48 px below the top', 500, 450, 500, 850, 452],
    ['a short target is centred in the band above the panel', 500, 100, 500, 850, 500 - 48 - 168],
    ['a target exactly the band high', 300, 436, 500, 850, 252],
    ['without a panel the band ends at 55% of the height', 200, 100, null, 800, 200 - 48 - 138],
    ['a target above the window scrolls back up', -300, 600, 500, 850, -348],
  ])('%s', (_name, top, height, panelTop, innerHeight, expected) => {
    expect(spotlightScroll(top, height, panelTop, innerHeight)).toBeCloseTo(expected, 9);
  });
});

describe('Tab inside the tutorial panel', () => {
  const panel = 'panel';
  const buttons = ['skip', 'step1', 'step2', 'previous', 'next'];
  it.each([
    ['Tab on the last button', 'next', false, 'skip'],
    ['Shift+Tab on the first button', 'skip', true, 'next'],
    ['Shift+Tab on the panel', 'panel', true, 'next'],
    ['Tab on the panel', 'panel', false, 'skip'],
    ['Tab in the middle moves as usual', 'step1', false, null],
    ['Shift+Tab in the middle moves as usual', 'next', true, null],
    ['Tab from outside comes in at the first', 'body', false, 'skip'],
  ])('%s', (_name, active, shift, expected) => {
    expect(trapTab(buttons, active, panel, shift)).toBe(expected);
  });

  it('keeps the focus on the panel when it has no enabled button', () => {
    expect(trapTab([], 'panel', panel, false)).toBe('panel');
  });
});
