import { LOCAL_KEYS, readStored, removeStored, WINDOW_EVENTS, writeStored } from "../common/storage";

/** @public */
export function isEditTourCompleted(): boolean {
  return readStored("local", LOCAL_KEYS.editTourCompleted) === "1";
}

/** @public */
export function setEditTourCompleted(): void {
  writeStored("local", LOCAL_KEYS.editTourCompleted, "1");
}

function clearEditTourCompleted(): void {
  removeStored("local", LOCAL_KEYS.editTourCompleted);
}

/** Forgets the completion and tells the editor to start the tour again. */
export function replayEditTour(): void {
  clearEditTourCompleted();
  window.dispatchEvent(new CustomEvent(WINDOW_EVENTS.editTourReplay));
}
