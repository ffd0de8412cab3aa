// A labelled input of the settings screens: the label above, the value typed as text.
import type { InputHTMLAttributes } from "react";

export function SettingsField({ label, value, onValue, ...rest }: { label: string; value: string; onValue(v: string): void } & Omit<InputHTMLAttributes<HTMLInputElement>, "value" | "onChange">) {
  return (
    <label className="settings-field">
      <span>{label}</span>
      <input aria-label={label.trim()} value={value} onChange={(e) => onValue(e.target.value)} {...rest} />
    </label>
  );
}
