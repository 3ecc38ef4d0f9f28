// A single-choice row of buttons, presented as a radio group named by its label.
export interface SegmentedControlProps<T extends string> {
  value: T | string;
  options: ReadonlyArray<readonly [value: T, text: string]>;
  onChange(value: T): void;
  label: string;
}

export function SegmentedControl<T extends string>({ value, options, onChange, label }: SegmentedControlProps<T>) {
  return (
    <div class="segmented" role="radiogroup" aria-label={label}>
      {options.map(([optionValue, text]) => {
        const chosen = optionValue === value;
        return (
          <button
            type="button"
            role="radio"
            aria-checked={chosen}
            class={chosen ? 'segment active' : 'segment'}
            onClick={() => onChange(optionValue)}
          >
            {text}
          </button>
        );
      })}
    </div>
  );
}
