// The editor's command palette: a modal list of commands filtered by substring; a command that
// fails keeps the palette open with its message in red.
import { useEffect, useMemo, useRef, useState } from "react";
import { filterPaletteCommands, type PaletteCommand } from "./paletteCommands";

export interface CommandPaletteProps {
  open: boolean;
  onClose: () => void;
  commands: readonly PaletteCommand[];
}

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** Mounted afresh on each opening, so the query and the error line start empty. */
export function CommandPalette({ open, ...rest }: CommandPaletteProps) {
  return open ? <OpenPalette {...rest} /> : null;
}

function OpenPalette({ onClose, commands }: Omit<CommandPaletteProps, "open">) {
  const [query, setQuery] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [active, setActive] = useState(0);
  const [running, setRunning] = useState(false);
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => input.current?.focus(), []);
  const shown = useMemo(() => filterPaletteCommands(commands, query), [commands, query]);

  const choose = async (command: PaletteCommand | undefined) => {
    if (!command || command.disabled || running) return;
    setError(null);
    setRunning(true);
    try {
      await command.run();
      onClose();
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setRunning(false);
    }
  };
  const onKeyDown = (e: React.KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Escape") {
      e.preventDefault();
      onClose();
    } else if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      e.preventDefault();
      if (shown.length > 0) setActive((i) => (i + (e.key === "ArrowDown" ? 1 : shown.length - 1)) % shown.length);
    } else if (e.key === "Enter") {
      e.preventDefault();
      const at = shown[Math.min(active, shown.length - 1)];
      void choose(at && !at.disabled ? at : shown.find((c) => !c.disabled));
    }
  };

  return (
    <div
      className="fixed inset-0 z-[60] flex items-start justify-center bg-black/50 pt-[12vh]"
      data-command-palette-backdrop
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <div role="dialog" aria-label="Command palette" className="w-[min(36rem,92vw)] overflow-hidden rounded-lg border border-border bg-card text-card-foreground shadow-xl" data-command-palette>
        <input
          ref={input}
          className="w-full border-b border-border bg-transparent px-4 py-3 text-sm outline-none"
          placeholder="Type a command… (e.g. checkpoint, speech, silence)"
          value={query}
          onChange={(e) => {
            setQuery(e.target.value);
            setActive(0);
          }}
          onKeyDown={onKeyDown}
          data-command-palette-input
        />
        {error && (
          <p className="px-4 py-2 text-sm text-red-500" role="alert" data-command-palette-error>
            {error}
          </p>
        )}
        <ul className="max-h-[50vh] overflow-y-auto py-1" data-command-palette-list>
          {shown.length === 0 ? (
            <li className="px-4 py-2 text-sm text-muted-foreground">No commands match.</li>
          ) : (
            shown.map((command, i) => (
              <li key={command.id}>
                <button
                  type="button"
                  disabled={command.disabled}
                  className={`flex w-full items-center justify-between px-4 py-1.5 text-left text-sm ${command.disabled ? "opacity-40" : "hover:bg-muted"} ${i === active ? "bg-muted" : ""}`}
                  onMouseEnter={() => setActive(i)}
                  onClick={() => void choose(command)}
                  data-command-id={command.id}
                >
                  <span>{command.label}</span>
                  <span className="text-xs text-muted-foreground">Enter</span>
                </button>
              </li>
            ))
          )}
        </ul>
        <p className="border-t border-border px-4 py-2 text-xs text-muted-foreground" data-command-palette-tip>
          Tip: <kbd className="font-semibold">J/K/L</kbd> for jumps, <em>speech</em> / <em>silence</em> for VAD navigation, <kbd className="font-semibold">Cmd/Ctrl+K</kbd> for this palette.
        </p>
      </div>
    </div>
  );
}
