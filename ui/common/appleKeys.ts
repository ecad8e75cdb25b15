// Key names shown to the user: the command sign where the user agent names an Apple device.
export const isAppleUserAgent = (userAgent = globalThis.navigator?.userAgent ?? "") => /Mac|iPhone|iPod|iPad/.test(userAgent);

/** "⌘" on Apple devices, "Ctrl" elsewhere. */
export const modifierSign = (userAgent?: string) => (isAppleUserAgent(userAgent) ? "⌘" : "Ctrl");
