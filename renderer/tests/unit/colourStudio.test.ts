import { describe, expect, it } from 'vitest';
import { hexToHsv, hexToWrite, hsvToHex, pickOnWheel, wheelKey, wheelMarker } from '../../src/lib/colourStudio';

describe('hexToHsv', () => {
  it.each([
    ['#FF0000', 0, 100, 100],
    ['#FFFF00', 60, 100, 100],
    ['#00FF00', 120, 100, 100],
    ['#00FFFF', 180, 100, 100],
    ['#0000FF', 240, 100, 100],
    ['#FF00FF', 300, 100, 100], // red is the maximum, the remainder is negative
    ['#FF0080', 329.88235294117646, 100, 100],
    ['#000000', 0, 0, 0],
    ['#FFFFFF', 0, 0, 100],
    ['#808080', 0, 0, 50.19607843137255],
    ['#55c5f5', 198, 65.3061224489796, 96.07843137254902],
  ])('%s', (hex, h, s, v) => {
    const got = hexToHsv(hex);
    expect(got.h).toBeCloseTo(h, 9);
    expect(got.s).toBeCloseTo(s, 9);
    expect(got.v).toBeCloseTo(v, 9);
  });
});

describe('hsvToHex', () => {
  it.each([
    [0, 100, 100, '#FF0000'],
    [360, 100, 100, '#FF0000'], // wraps
    [720 + 120, 100, 100, '#00FF00'],
    [-30, 100, 100, '#FF0080'], // 127.5 rounds up to 128
    [0, 150, 100, '#FF0000'], // saturation clamped
    [200, 50, -5, '#000000'], // brightness clamped
    [200, 0, 100, '#FFFFFF'],
    [198, 65.3061224489796, 96.07843137254902, '#55C5F5'],
    [0, 0, 50, '#808080'], // 127.5 rounds up
    [Number.NaN, Number.NaN, Number.NaN, '#000000'], // never "#NANNANNAN"
  ])('(%s, %s, %s)', (h, s, v, hex) => {
    expect(hsvToHex(h, s, v)).toBe(hex);
  });

  it('gives back every colour of a grid through hexToHsv', () => {
    const levels = Array.from({ length: 18 }, (_, i) => Math.min(255, i * 15));
    const hex = (n: number) => n.toString(16).toUpperCase().padStart(2, '0');
    const misses: string[] = [];
    for (const r of levels)
      for (const g of levels)
        for (const b of levels) {
          const colour = `#${hex(r)}${hex(g)}${hex(b)}`;
          const { h, s, v } = hexToHsv(colour);
          if (hsvToHex(h, s, v) !== colour) misses.push(colour);
        }
    expect(misses).toEqual([]);
  });
});

describe('the wheel', () => {
  it.each([
    ['top rim', 0, -50, 0, 100],
    ['right rim', 50, 0, 90, 100],
    ['bottom rim', 0, 50, 180, 100],
    ['left rim', -50, 0, 270, 100],
    ['half way up', 0, -25, 0, 50],
    ['beyond the rim', 80, 0, 90, 100],
  ])('picks at the %s', (_name, x, y, h, s) => {
    const got = pickOnWheel(x, y, 100, 123);
    expect(got?.h).toBeCloseTo(h, 9);
    expect(got?.s).toBeCloseTo(s, 9);
  });

  it('keeps the hue at the exact centre', () => {
    expect(pickOnWheel(0, 0, 100, 211)).toEqual({ h: 211, s: 0 });
  });

  it.each([0, -4, Number.NaN, Number.POSITIVE_INFINITY])('gives no pick for width %s', (width) => {
    expect(pickOnWheel(3, 4, width, 10)).toBeNull();
    expect(pickOnWheel(0, 0, width, 10)).toBeNull();
  });

  it.each([
    [0, 100, 50, 0],
    [90, 100, 100, 50],
    [180, 50, 50, 75],
    [270, 100, 0, 50],
    [42, 0, 50, 50],
  ])('places the marker for hue %s, saturation %s', (h, s, left, top) => {
    const got = wheelMarker(h, s);
    expect(got.left).toBeCloseTo(left, 9);
    expect(got.top).toBeCloseTo(top, 9);
  });

  it.each([
    ['ArrowRight', false, { h: 359, s: 40, v: 70 }, { h: 0, s: 40, v: 70 }],
    ['ArrowLeft', true, { h: 5, s: 40, v: 70 }, { h: 355, s: 40, v: 70 }],
    ['ArrowUp', true, { h: 5, s: 95, v: 70 }, { h: 5, s: 100, v: 70 }],
    ['ArrowDown', false, { h: 5, s: 0, v: 70 }, { h: 5, s: 0, v: 70 }],
    ['ArrowDown', true, { h: 5, s: 33.5, v: 70 }, { h: 5, s: 23.5, v: 70 }],
    ['Enter', false, { h: 5, s: 40, v: 70 }, null],
  ])('%s (shift %s)', (key, shift, from, to) => {
    expect(wheelKey(key, shift, from)).toEqual(to);
  });
});

describe('the hex field writes', () => {
  it.each([
    ['abc', '#55C5F5', '#AABBCC'],
    [' #12ab9f ', '#55C5F5', '#12AB9F'],
    ['#12345', '#55C5F5', null], // invalid
    ['#55c5f5', '#55C5F5', null], // unchanged colour: nothing written
    ['55C5F5', '#55C5F5', null],
    ['', '#55C5F5', null],
  ])('%j over %s', (text, current, written) => {
    expect(hexToWrite(text, current)).toBe(written);
  });
});
