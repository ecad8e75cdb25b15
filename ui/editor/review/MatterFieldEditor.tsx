// One matter field: the input keeps its own text while being edited and follows the stored value
// otherwise; leaving the field saves an edit, Enter leaves the field.
import { useEffect, useId, useState } from "react";

export function MatterFieldEditor({
  label,
  value,
  placeholder,
  suggestion,
  onSave,
  onApplySuggestion,
}: {
  label: string;
  value: string;
  placeholder: string;
  suggestion?: string | null;
  onSave: (value: string) => void;
  onApplySuggestion: () => void;
}) {
  const id = useId();
  const [text, setText] = useState(value);
  const [edited, setEdited] = useState(false);
  useEffect(() => {
    if (!edited) setText(value);
  }, [value, edited]);
  const suggested = suggestion?.trim() ?? "";
  const showSuggestion = suggested !== "" && suggested !== value.trim();
  const leave = () => {
    if (edited) onSave(text);
    setEdited(false);
  };
  return (
    <div className="flex flex-col gap-1" data-matter-field={label}>
      <label htmlFor={id} className="text-[11px] font-medium text-slate-400">
        {label}
      </label>
      <div className="flex items-center gap-1">
        <input
          id={id}
          className="min-w-0 flex-1 rounded border border-slate-700 bg-slate-900 px-2 py-1 text-xs text-slate-100"
          value={text}
          placeholder={placeholder}
          onChange={(e) => {
            setText(e.target.value);
            setEdited(true);
          }}
          onBlur={leave}
          onKeyDown={(e) => {
            if (e.key === "Enter") e.currentTarget.blur();
          }}
        />
        {showSuggestion && (
          <button
            type="button"
            className="rounded border border-sky-700 px-1.5 py-0.5 text-[11px] text-sky-300 hover:bg-sky-900/40"
            onClick={() => {
              setText(suggested);
              setEdited(false);
              onApplySuggestion();
            }}
          >
            Use suggested
          </button>
        )}
      </div>
      {showSuggestion && <div className="text-[11px] text-slate-500">Suggested: {suggested}</div>}
    </div>
  );
}
