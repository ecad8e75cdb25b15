// Key names shown to the user: the command sign where the user agent names an Apple device.
export const isAppleUserAgent = (userAgent = globalThis.navigator?.userAgent ?? "") => /Mac|iPhone|iPod|iPad/.test(userAgent);

/** "⌘" on Apple devices, "Ctrl" elsewhere. */
export const modifierSign = (userAgent?: string) => (isAppleUserAgent(userAgent) ? "⌘" : "Ctrl");

/**
 * A hint written with Apple's signs ("⌘T", "⌘⇧S", "⌘/Ctrl+Z"), as this device names the keys: as
 * written on Apple devices, else with Ctrl and Shift ("Ctrl+T", "Ctrl+Shift+S", "Ctrl+Z"). The keys
 * themselves take either modifier.
 */
export function keyHint(text: string, userAgent?: string): string {
  if (isAppleUserAgent(userAgent)) return text;
  return text.replaceAll("⌘/Ctrl+", "Ctrl+").replaceAll("⌘⇧", "Ctrl+Shift+").replaceAll("⌘", "Ctrl+");
}
