// A duration field: a number box and a slider over the same value. Nothing is clamped or
// rounded here; the native side checks the value when the form is saved.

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

export function TimingField({ label, value, onChange, min = 0, max = 1000, help }: TimingFieldProps) {
  const shown = Number.isFinite(value) ? value : 0;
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
            value={shown}
            onChange={(event) => onChange(timingValue(event.target.value))}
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
