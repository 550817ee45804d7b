import { useEffect, useRef, useState } from 'react';
import type { KeyboardEvent, PointerEvent } from 'react';
import { Check, Palette, RotateCcw } from 'lucide-react';
import { COLOR_GROUPS, normalizeHex } from '../appearance';
import type { ColorKey, CustomTheme } from '../appearance';
import { hexToHsv, hexToWrite, hsvToHex, isFullHexText, pickOnWheel, wheelKey, wheelMarker } from '../lib/colourStudio';
import type { Hsv } from '../lib/colourStudio';

type Props = {
  /** The custom theme shown and edited: the saved one while active, else the preset's form. */
  theme: CustomTheme;
  /** The chosen preset's form, where "Reset colour" takes its colour from. */
  defaults: CustomTheme;
  customActive: boolean;
  customSaved: boolean;
  onChange: (theme: CustomTheme) => void;
  onResume: () => void;
  onReset: () => void;
};

const HUE_TRACK = 'linear-gradient(to right, #f00, #ff0, #0f0, #0ff, #00f, #f0f, #f00)';
const FIRST_GROUP = COLOR_GROUPS.findIndex((group) => group.label === 'Buttons & controls');

export function ThemeStudio({ theme, defaults, customActive, customSaved, onChange, onResume, onReset }: Props) {
  const [groupIndex, setGroupIndex] = useState(FIRST_GROUP < 0 ? 0 : FIRST_GROUP);
  const [key, setKey] = useState<ColorKey>('accent');
  const shown = theme.colors[key].toUpperCase();
  const [text, setText] = useState(shown);
  const [hsv, setHsv] = useState<Hsv>(() => hexToHsv(shown));
  // The colour the studio wrote last: when the shown colour comes back as that one, the
  // triple the user set is kept (a grey keeps its hue, black its hue and saturation).
  const marker = useRef<string | null>(null);
  const hsvRef = useRef(hsv);
  hsvRef.current = hsv;
  const wheelRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    setText(shown);
    if (shown !== marker.current) setHsv(hexToHsv(shown));
    marker.current = null;
  }, [shown, key]);

  const group = COLOR_GROUPS[groupIndex];
  const label = group.keys.find(([entryKey]) => entryKey === key)?.[1] ?? key;

  const write = (colour: string) => {
    marker.current = colour;
    setText(colour);
    onChange({ ...theme, colors: { ...theme.colors, [key]: colour } });
  };
  const setTriple = (next: Hsv) => {
    setHsv(next);
    hsvRef.current = next;
    write(hsvToHex(next.h, next.s, next.v));
  };
  const applyText = (value: string) => {
    const colour = hexToWrite(value, shown);
    if (colour === null) return;
    setHsv(hexToHsv(colour));
    write(colour);
  };
  const choose = (next: ColorKey) => {
    marker.current = null;
    setKey(next);
  };

  const pick = (event: PointerEvent<HTMLDivElement>) => {
    const box = event.currentTarget.getBoundingClientRect();
    const x = event.clientX - (box.left + box.width / 2);
    const y = event.clientY - (box.top + box.height / 2);
    const picked = pickOnWheel(x, y, box.width, hsvRef.current.h);
    if (picked) setTriple({ ...picked, v: hsvRef.current.v });
  };
  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    event.preventDefault();
    event.currentTarget.focus();
    event.currentTarget.setPointerCapture?.(event.pointerId);
    pick(event);
  };
  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    if (event.currentTarget.hasPointerCapture?.(event.pointerId)) pick(event);
  };
  const onPointerUp = (event: PointerEvent<HTMLDivElement>) => {
    if (event.currentTarget.hasPointerCapture?.(event.pointerId)) {
      event.currentTarget.releasePointerCapture(event.pointerId);
    }
  };
  const onWheelKey = (event: KeyboardEvent<HTMLDivElement>) => {
    const next = wheelKey(event.key, event.shiftKey, hsv);
    if (!next) return;
    event.preventDefault();
    setTriple(next);
  };

  const mark = wheelMarker(hsv.h, hsv.s);
  const invalid = normalizeHex(text) === null;
  const sliders: { name: string; max: number; value: number; unit: string; track: string; set: (n: number) => void }[] = [
    { name: 'Hue', max: 360, value: hsv.h, unit: '°', track: HUE_TRACK, set: (h) => setTriple({ ...hsv, h }) },
    {
      name: 'Saturation',
      max: 100,
      value: hsv.s,
      unit: '%',
      track: `linear-gradient(to right, ${hsvToHex(hsv.h, 0, hsv.v)}, ${hsvToHex(hsv.h, 100, hsv.v)})`,
      set: (s) => setTriple({ ...hsv, s }),
    },
    {
      name: 'Brightness',
      max: 100,
      value: hsv.v,
      unit: '%',
      track: `linear-gradient(to right, #000000, ${hsvToHex(hsv.h, hsv.s, 100)})`,
      set: (v) => setTriple({ ...hsv, v }),
    },
  ];

  return (
    <section className="theme-studio" aria-label="Custom theme editor">
      <div className="theme-studio-header">
        <div>
          <div className="eyebrow">
            <Palette size={13} /> MAKE IT YOURS
          </div>
          <h2>Custom colours</h2>
          <p>
            Choose an area, then use the wheel, sliders, or a hex code. Changes preview and save
            automatically.
          </p>
        </div>
        <div className="theme-studio-actions">
          <span className="theme-studio-state">
            <Check size={14} />
            {customActive ? 'Custom theme active · auto-saved' : 'Preset active'}
          </span>
          {!customActive && customSaved && (
            <button type="button" onClick={onResume}>
              Use saved custom theme
            </button>
          )}
          <button type="button" onClick={onReset}>
            <RotateCcw size={14} /> Reset to preset
          </button>
        </div>
      </div>

      <div className="theme-studio-body">
        <div className="theme-targets">
          <label htmlFor="theme-color-group">Colour group</label>
          <select
            id="theme-color-group"
            value={groupIndex}
            onChange={(event) => {
              const index = Number(event.target.value);
              setGroupIndex(index);
              choose(COLOR_GROUPS[index].keys[0][0]);
            }}
          >
            {COLOR_GROUPS.map((entry, index) => (
              <option key={entry.label} value={index}>
                {entry.label}
              </option>
            ))}
          </select>
          <div className="theme-target-list" role="group" aria-label="Colours to edit">
            {group.keys.map(([entryKey, entryLabel]) => {
              const colour = theme.colors[entryKey].toUpperCase();
              const selected = entryKey === key;
              return (
                <button
                  type="button"
                  key={entryKey}
                  className={selected ? 'theme-target selected' : 'theme-target'}
                  aria-pressed={selected}
                  onClick={() => choose(entryKey)}
                >
                  <span className="theme-swatch" style={{ background: colour }} />
                  <span className="theme-target-text">
                    <span>{entryLabel}</span>
                    <small>{colour}</small>
                  </span>
                  {selected && <Check size={15} />}
                </button>
              );
            })}
          </div>
        </div>

        <div className="theme-picker">
          <div className="theme-picker-title">
            <strong>{label}</strong>
            <button
              type="button"
              onClick={() => {
                const colour = defaults.colors[key].toUpperCase();
                setHsv(hexToHsv(colour));
                write(colour);
              }}
            >
              Reset colour
            </button>
          </div>
          <div className="theme-picker-body">
            <div className="theme-wheel-column">
              <div
                className="theme-wheel"
                ref={wheelRef}
                role="slider"
                tabIndex={0}
                aria-label={`${label} colour wheel`}
                aria-valuemin={0}
                aria-valuemax={360}
                aria-valuenow={Math.round(hsv.h)}
                aria-valuetext={`Hue ${Math.round(hsv.h)}, saturation ${Math.round(hsv.s)} percent`}
                aria-describedby="theme-wheel-help"
                onPointerDown={onPointerDown}
                onPointerMove={onPointerMove}
                onPointerUp={onPointerUp}
                onPointerCancel={onPointerUp}
                onKeyDown={onWheelKey}
              >
                <div className="theme-wheel-shade" style={{ opacity: 1 - hsv.v / 100 }} />
                <div
                  className="theme-wheel-marker"
                  style={{ left: `${mark.left}%`, top: `${mark.top}%`, background: shown }}
                />
              </div>
              <small id="theme-wheel-help">Drag to pick · arrow keys adjust hue and saturation</small>
            </div>
            <div className="theme-sliders">
              {sliders.map((slider) => (
                <label key={slider.name} className="theme-slider">
                  <span>
                    {slider.name}
                    <output>
                      {Math.round(slider.value)}
                      {slider.unit}
                    </output>
                  </span>
                  <input
                    type="range"
                    min={0}
                    max={slider.max}
                    step={1}
                    value={slider.value}
                    aria-label={`${label} ${slider.name.toLowerCase()}`}
                    style={{ background: slider.track }}
                    onChange={(event) => slider.set(Number(event.target.value))}
                  />
                </label>
              ))}
              <label htmlFor="theme-hex" className="theme-hex-label">
                Hex colour
              </label>
              <div className="theme-hex-row">
                <span className="theme-swatch" style={{ background: shown }} />
                <input
                  id="theme-hex"
                  type="text"
                  maxLength={7}
                  spellCheck={false}
                  placeholder="#55C5F5"
                  value={text}
                  aria-invalid={invalid}
                  aria-describedby="theme-hex-help"
                  onChange={(event) => {
                    const value = event.target.value;
                    setText(value);
                    if (isFullHexText(value)) applyText(value);
                  }}
                  onBlur={() => applyText(text)}
                  onKeyDown={(event) => {
                    if (event.key === 'Enter') applyText(text);
                    else if (event.key === 'Escape') setText(shown);
                  }}
                />
              </div>
              <small id="theme-hex-help">
                {invalid
                  ? 'Enter a valid hex colour, such as #55C5F5.'
                  : 'Use 3 or 6 hex digits, with or without #.'}
              </small>
            </div>
          </div>
        </div>
      </div>

      <div className="theme-effects">
        <PercentSlider
          label="Shadow strength"
          value={theme.shadowOpacity}
          onChange={(shadowOpacity) => onChange({ ...theme, shadowOpacity })}
        />
        <PercentSlider
          label="Backdrop opacity"
          value={theme.overlayOpacity}
          onChange={(overlayOpacity) => onChange({ ...theme, overlayOpacity })}
        />
      </div>
    </section>
  );
}

/** A 0–100 % slider with its figure beside the label. */
function PercentSlider({
  label,
  value,
  onChange,
}: {
  label: string;
  value: number;
  onChange: (value: number) => void;
}) {
  return (
    <label>
      <span>
        {label} <output>{Math.round(value)}%</output>
      </span>
      <input
        type="range"
        min={0}
        max={100}
        step={1}
        value={value}
        aria-label={label}
        onChange={(event) => onChange(Number(event.target.value))}
      />
    </label>
  );
}
