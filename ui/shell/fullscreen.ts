export function isFullscreen(): boolean {
  return Boolean(document.fullscreenElement);
}

/** Leaves full-screen mode when in it, else asks it for the whole document. */
export async function toggleFullscreen(): Promise<void> {
  try {
    if (document.fullscreenElement) await document.exitFullscreen();
    else await document.documentElement.requestFullscreen();
  } catch (error) {
    console.warn("Could not toggle fullscreen mode", error);
  }
}
