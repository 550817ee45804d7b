// A key field: a list of the names of its kind, and a button that records the next key
// pressed (or, for a trigger, the next mouse side button).

import { useCallback, useEffect, useRef, useState } from 'react';
import { Keyboard } from 'lucide-react';
import { keyFromEvent, keyLabel, OUTPUT_CHOICES, TRIGGER_CHOICES } from '../keys';

// One picker records at a time: starting one ends the recording of any other, so a key
// press never changes two settings.
let endActiveRecording: (() => void) | null = null;

interface KeyPickerProps {
  label: string;
  value: string;
  onChange: (name: string) => void;
  output?: boolean;
  help: string;
}

export function KeyPicker({ label, value, onChange, output = false, help }: KeyPickerProps) {
  const [recording, setRecording] = useState(false);
  const onChangeRef = useRef(onChange);
  onChangeRef.current = onChange;

  const stop = useCallback(() => setRecording(false), []);

  useEffect(() => {
    if (!recording) return undefined;
    if (endActiveRecording && endActiveRecording !== stop) endActiveRecording();
    endActiveRecording = stop;

    const take = (name: string) => {
      setRecording(false);
      onChangeRef.current(name);
    };
    const onKeyDown = (event: KeyboardEvent) => {
      event.preventDefault();
      event.stopImmediatePropagation();
      if (event.key === 'Escape') {
        setRecording(false);
        return;
      }
      const name = keyFromEvent(event);
      if (name) take(name);
    };
    const onMouseDown = (event: MouseEvent) => {
      if (event.button <= 2) return;
      event.preventDefault();
      event.stopImmediatePropagation();
      // A browser goes back or forward on the release of a side button: swallow that too,
      // even when recording has ended by then.
      const button = event.button;
      const onMouseUp = (up: MouseEvent) => {
        if (up.button !== button) return;
        up.preventDefault();
        up.stopImmediatePropagation();
        window.removeEventListener('mouseup', onMouseUp, true);
      };
      window.addEventListener('mouseup', onMouseUp, true);
      if (!output) take(event.button === 3 ? 'mouse4' : 'mouse5');
    };
    const onBlur = () => setRecording(false);

    window.addEventListener('keydown', onKeyDown, true);
    window.addEventListener('mousedown', onMouseDown, true);
    window.addEventListener('blur', onBlur);
    return () => {
      window.removeEventListener('keydown', onKeyDown, true);
      window.removeEventListener('mousedown', onMouseDown, true);
      window.removeEventListener('blur', onBlur);
      if (endActiveRecording === stop) endActiveRecording = null;
    };
  }, [recording, output, stop]);

  const choices = output ? OUTPUT_CHOICES : TRIGGER_CHOICES;
  // A stored or recorded name outside the list is shown as it is rather than as the first
  // choice, so the field never pretends to hold another key.
  const options = choices.includes(value) ? choices : [value, ...choices];

  return (
    <div className="field">
      <label>
        {label}
        <div className="key-row">
        <select
          aria-label={label}
          value={value}
          onChange={(event) => onChange(event.target.value)}
        >
          {options.map((name) => (
            <option key={name} value={name}>
              {keyLabel(name)}
            </option>
          ))}
        </select>
        <button
          type="button"
          className={recording ? 'capture listening' : 'capture'}
          aria-label={`Record ${label}`}
          onClick={() => setRecording((current) => !current)}
        >
          <Keyboard size={16} />
          {recording ? 'Press key…' : 'Record'}
        </button>
        </div>
      </label>
      <small>{recording ? 'Press a key. Escape cancels.' : help}</small>
    </div>
  );
}
