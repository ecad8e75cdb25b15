// Whether keyboard input belongs to a text entry. The shell's key handling and the editor's
// shortcuts both ask here, so "typing" means the same everywhere. Elements are read by their
// properties alone, which keeps these checks usable on any DOM (and testable without one).

/** The parts of an element these checks read. */
export interface EntryLike {
  tagName?: string;
  type?: string;
  disabled?: boolean;
  readOnly?: boolean;
  isContentEditable?: boolean;
  parentElement?: EntryLike | null;
  blur?: () => void;
}

const TEXT_INPUT_TYPES = new Set(["text", "search", "email", "password", "url", "tel", "number", ""]);

function writable(element: EntryLike): boolean {
  return !element.disabled && !element.readOnly;
}

export function isTextEntryElement(element: EntryLike | null | undefined): boolean {
  if (!element) return false;
  if (element.isContentEditable) return true;
  const tag = (element.tagName ?? "").toUpperCase();
  if (tag === "TEXTAREA") return writable(element);
  if (tag === "INPUT") return TEXT_INPUT_TYPES.has((element.type ?? "").toLowerCase()) && writable(element);
  return false;
}

export function isInTextEntry(element: EntryLike | null | undefined): boolean {
  for (let node = element; node; node = node.parentElement) {
    if (isTextEntryElement(node)) return true;
  }
  return false;
}

function focusedElement(): EntryLike | null {
  return (globalThis.document?.activeElement as EntryLike | null | undefined) ?? null;
}

/** @public */
export function isTextEntryFocused(target?: EntryLike | null): boolean {
  return isInTextEntry(focusedElement()) || isInTextEntry(target);
}

/** The parts of a key event this reads and changes. */
export interface KeyEventLike {
  key: string;
  target: unknown;
  defaultPrevented: boolean;
  preventDefault(): void;
}

/** Backspace outside a text entry would navigate the web view back: cancel it there. */
export function preventBackspaceOutsideTextEntry(event: KeyEventLike): void {
  if (event.key !== "Backspace" || event.defaultPrevented) return;
  if (isTextEntryFocused(event.target as EntryLike | null)) return;
  event.preventDefault();
}

/** @public */
export function blurTextEntry(): void {
  const focused = focusedElement();
  if (isTextEntryElement(focused)) focused?.blur?.();
}
