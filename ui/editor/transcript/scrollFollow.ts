// Scroll follow's rules and its one scrolling motion: the top reserve under the page's fixed
// bars, the comfort band where a target is left alone, the block a time scrolls to, and a
// cancellable smooth scroll of the nearest scrollable ancestor (else the window).
type Span = { rowStart: number; rowEnd: number };

export const FOLLOW_CHECK_MS = 450;
export const FOLLOW_AFTER_SCROLL_MS = 300;
export const FOLLOW_SCROLL_MS = 380;
export const PULSE_SCROLL_MS = 520;
export const SEEK_FLASH_MS = 900;
export const BOTTOM_RESERVE_PX = 28;
const TARGET_GAP_PX = 10;
const MIN_MOVE_PX = 3;

/** The block holding t within `edge` seconds, else the block whose midpoint is nearest (the first on ties); −1 when there is none. */
export function blockAtTimeOrNearest(blocks: readonly Span[], t: number, edge: number): number {
  const at = blocks.findIndex((b) => b.rowStart - edge <= t && t <= b.rowEnd + edge);
  if (at >= 0) return at;
  let best = -1;
  let distance = Infinity;
  blocks.forEach((b, i) => {
    const d = Math.abs((b.rowStart + b.rowEnd) / 2 - t);
    if (d < distance) {
      distance = d;
      best = i;
    }
  });
  return best;
}

const px = (value: string | undefined, fallback: number) => {
  const n = Number.parseFloat(value ?? "");
  return Number.isFinite(n) ? n : fallback;
};

/** Navbar + sticky header + edit-mode bar + 12 px, rounded, at least 48 and at most 58 % of the window. */
export function topReserve(cssVariable: (name: string) => string | undefined, windowHeight: number): number {
  const sum = px(cssVariable("--app-navbar-height"), 64) + px(cssVariable("--proofreader-sticky-height"), 0) + px(cssVariable("--proofreader-edit-mode-bar-height"), 0) + 12;
  return Math.min(Math.max(48, Math.round(sum)), windowHeight * 0.58);
}

export function documentTopReserve(): number {
  if (typeof document === "undefined") return 120;
  const style = getComputedStyle(document.documentElement);
  return topReserve((name) => style.getPropertyValue(name) || undefined, window.innerHeight);
}

/** A centre between 20 % and 80 % of the usable height below the reserve. */
export function inComfortBand(centre: number, reserve: number, windowHeight: number): boolean {
  const usable = windowHeight - reserve - BOTTOM_RESERVE_PX;
  return centre >= reserve + usable * 0.2 && centre <= reserve + usable * 0.8;
}

const easeInOutCubic = (x: number) => (x < 0.5 ? 4 * x * x * x : 1 - (-2 * x + 2) ** 3 / 2);

export interface ScrollToken {
  cancelled: boolean;
}

function scrollableAncestor(element: Element): HTMLElement | null {
  for (let el = element.parentElement; el; el = el.parentElement) {
    const overflow = getComputedStyle(el).overflowY;
    if ((overflow === "auto" || overflow === "scroll" || overflow === "overlay") && el.scrollHeight - el.clientHeight > 2) return el;
  }
  return null;
}

/** How far the target's top is from its place 10 px under the reserve. */
export const distanceFromPlace = (target: Element, reserve: number) => target.getBoundingClientRect().top - (reserve + TARGET_GAP_PX);

/** Scrolls so the target's top sits 10 px under the reserve; true when the motion ended uncancelled. */
export function smoothScrollTo(target: Element, reserve: number, durationMs: number, token: ScrollToken): Promise<boolean> {
  if (typeof window === "undefined" || typeof document === "undefined") return Promise.resolve(false);
  const box = scrollableAncestor(target);
  const read = () => (box ? box.scrollTop : window.scrollY);
  const max = box ? box.scrollHeight - box.clientHeight : document.documentElement.scrollHeight - window.innerHeight;
  const write = (y: number) => (box ? (box.scrollTop = y) : window.scrollTo({ top: y, behavior: "instant" }));
  const from = read();
  const to = Math.min(Math.max(0, from + distanceFromPlace(target, reserve)), Math.max(0, max));
  if (Math.abs(to - from) < MIN_MOVE_PX) return Promise.resolve(!token.cancelled);
  return new Promise((resolve) => {
    const begun = performance.now();
    const step = (now: number) => {
      if (token.cancelled) return resolve(false);
      const x = Math.min(1, (now - begun) / durationMs);
      write(from + (to - from) * easeInOutCubic(x));
      if (x < 1) requestAnimationFrame(step);
      else resolve(true);
    };
    requestAnimationFrame(step);
  });
}
