// Shows the page's questions (askDialog) one at a time, over the page: the message, the path it is
// about, a field for a text answer, Cancel and the named action. The field, or else Cancel for a
// destructive action and the action otherwise, takes the focus; Enter in the field answers it;
// Escape and a press beside the dialog cancel.
import { useEffect, useId, useRef, useState } from "react";
import { type AskRequest, registerAskHost } from "./askDialog";
import { useEscapeKey } from "./useEscapeKey";

let asked = 0;

export function AskDialogHost() {
  const [queue, setQueue] = useState<{ id: number; request: AskRequest }[]>([]);
  useEffect(() => registerAskHost((request) => setQueue((q) => [...q, { id: (asked += 1), request }])), []);
  const first = queue[0];
  if (!first) return null;
  const done = () => setQueue((q) => q.slice(1));
  return <AskDialog key={first.id} request={first.request} onDone={done} />;
}

function AskDialog({ request, onDone }: { request: AskRequest; onDone(): void }) {
  const [text, setText] = useState(request.kind === "text" ? (request.defaultValue ?? "") : "");
  const titleId = useId();
  const first = useRef<HTMLInputElement & HTMLButtonElement>(null);
  const answer = (ok: boolean) => {
    onDone();
    if (request.kind === "text") request.answer(ok ? text : null);
    else request.answer(ok);
  };
  useEscapeKey(() => answer(false));
  useEffect(() => {
    first.current?.focus();
    if (request.kind === "text") first.current?.select();
  }, [request]);
  const destructive = request.kind === "confirm" && !!request.destructive;
  return (
    <div className="fixed inset-0 z-[1400] flex items-center justify-center" data-ask-dialog={request.kind}>
      <button type="button" aria-label="Cancel" tabIndex={-1} className="absolute inset-0 cursor-default bg-black/50" onClick={() => answer(false)} />
      <div role="dialog" aria-modal="true" aria-labelledby={titleId} className="relative w-full max-w-md rounded-lg border border-border bg-card p-4 text-sm text-card-foreground shadow-xl">
        <p id={titleId} className="whitespace-pre-line">
          {request.message}
        </p>
        {request.path && (
          <p className="mt-2 font-mono text-xs break-all text-muted-foreground" data-ask-dialog-path>
            {request.path}
          </p>
        )}
        {request.kind === "text" && (
          <input
            ref={first}
            aria-labelledby={titleId}
            className="mt-3 block w-full rounded border border-border bg-background px-2 py-1 text-sm"
            value={text}
            onChange={(e) => setText(e.target.value)}
            onKeyDown={(e) => {
              if (e.key !== "Enter") return;
              e.preventDefault();
              answer(true);
            }}
          />
        )}
        <div className="mt-4 flex justify-end gap-2">
          <button type="button" data-ask-cancel ref={destructive ? first : undefined} className="rounded border border-border px-3 py-1" onClick={() => answer(false)}>
            {request.cancelLabel ?? "Cancel"}
          </button>
          <button
            type="button"
            data-ask-confirm
            ref={request.kind === "confirm" && !destructive ? first : undefined}
            className={`rounded px-3 py-1 text-white ${destructive ? "bg-rose-700" : "bg-sky-600"}`}
            onClick={() => answer(true)}
          >
            {request.confirmLabel}
          </button>
        </div>
      </div>
    </div>
  );
}
