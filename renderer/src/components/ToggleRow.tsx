// The switch used by the macro, settings and appearance pages.

interface ToggleRowProps {
  label: string;
  description: string;
  checked: boolean;
  onChange: () => void;
  disabled?: boolean;
}

export function ToggleRow({ label, description, checked, onChange, disabled = false }: ToggleRowProps) {
  return (
    <button
      type="button"
      className="toggle-row"
      role="switch"
      aria-checked={checked}
      disabled={disabled}
      onClick={() => onChange()}
    >
      <span>
        <strong>{label}</strong>
        <small>{description}</small>
      </span>
      <span className={checked ? 'switch on' : 'switch'}>
        <span />
      </span>
    </button>
  );
}
