// A duration field: a number box and a slider over the same value. Nothing is clamped or
// rounded here; the native side checks the value when the form is saved.

import { useState } from 'react';

interface TimingFieldProps {
  label: string;
  value: number;
  onChange: (value: number) => void;
  min?: number;
  max?: number;
  help: string;
}

// The entered text as a number; an emptied box is 0.
export function timingValue(text: string): number {
  const value = Number(text);
  return Number.isFinite(value) ? value : 0;
}

// The box's text without leading zeros ("07" is "7", "00" is "0"; "0.5" stays).
export function withoutLeadingZeros(text: string): string {
  return text.replace(/^(-?)0+(?=\d)/, '$1');
}

export function TimingField({ label, value, onChange, min = 0, max = 1000, help }: TimingFieldProps) {
  const shown = Number.isFinite(value) ? value : 0;
  // The box's own text while the user types in it: it may be empty (the value stays the last
  // one entered), and leaving the box gives it the value back. null: the box shows the value.
  const [typed, setTyped] = useState<string | null>(null);
  const boxText = typed !== null && (typed === '' || timingValue(typed) === shown) ? typed : String(shown);
  return (
    <div className="timing">
      <label>
        <span>{label}</span>
        <div className="number-unit">
          <input
            type="number"
            aria-label={`${label} milliseconds`}
            min={min}
            max={max}
            step="1"
            value={boxText}
            onChange={(event) => {
              const text = withoutLeadingZeros(event.target.value);
              setTyped(text);
              if (text !== '') onChange(timingValue(text));
            }}
            onBlur={() => setTyped(null)}
          />
          <span>ms</span>
        </div>
      </label>
      <input
        type="range"
        aria-label={`${label} slider`}
        min={min}
        max={max}
        step="1"
        value={shown}
        onChange={(event) => onChange(timingValue(event.target.value))}
      />
      <small>{help}</small>
    </div>
  );
}
