// The page's own questions in place of the web view's alert, confirm and prompt, which show a raw
// window titled with the page's address, name no action on their buttons and focus "OK" even where
// it destroys. A question is asked here and answered by the one host the shell mounts
// (AskDialogHost); asking resolves when the user answers. Without a host (a page outside the
// shell's tree) a question is answered as cancelled, so nothing destructive happens unasked.

export interface AskOptions {
  /** The question, as the system words it. */
  message: string;
  /** A file path the question is about, written out in full under it. */
  path?: string;
  /** The name of the button that does it ("Delete", "Open"). */
  confirmLabel: string;
  cancelLabel?: string;
  /** A destructive action: its button is drawn as such and is never the one focused at first. */
  destructive?: boolean;
}

export interface AskTextOptions extends Omit<AskOptions, "destructive"> {
  defaultValue?: string;
}

export type AskRequest =
  | (AskOptions & { kind: "confirm"; answer(ok: boolean): void })
  | (AskTextOptions & { kind: "text"; answer(text: string | null): void });

type Host = (request: AskRequest) => void;
let host: Host | null = null;

/** Registers the host that shows the questions; answers its removal. */
export function registerAskHost(show: Host): () => void {
  host = show;
  return () => {
    if (host === show) host = null;
  };
}

/** True when the user chose the named action, false when they cancelled. */
export function askConfirm(options: AskOptions): Promise<boolean> {
  return new Promise((resolve) => {
    if (!host) return resolve(false);
    host({ ...options, kind: "confirm", answer: resolve });
  });
}

/** The text the user entered, or null when they cancelled. */
export function askText(options: AskTextOptions): Promise<string | null> {
  return new Promise((resolve) => {
    if (!host) return resolve(null);
    host({ ...options, kind: "text", answer: resolve });
  });
}
