// Whether the debug console is open and whether its launcher button is hidden, shared by every
// view (the console itself, the editor's own button). Listeners hear only real changes.

type Listener = () => void;

const state = { open: false, launcherHidden: false };
const listeners = new Set<Listener>();

function change(key: keyof typeof state, value: boolean): void {
  if (state[key] === value) return;
  state[key] = value;
  for (const listener of [...listeners]) listener();
}

export const isDebugConsoleOpen = () => state.open;
export const setDebugConsoleOpen = (open: boolean) => change("open", open);
export const toggleDebugConsole = () => change("open", !state.open);
/** @public */
export const isDebugConsoleLauncherHidden = () => state.launcherHidden;
/** The editor hides the launcher while it shows its own button. @public */
export const setDebugConsoleLauncherHidden = (hidden: boolean) => change("launcherHidden", hidden);

export function subscribeDebugConsole(listener: Listener): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}
