// Where the playhead dot sits: inside a word it moves from 20 % to 80 % of the word's box, inside
// a gap or ruler proportionally, and across a silence it glides on a smoothstep curve from the end
// point of one anchor to the start point of the next.
export interface DotAnchor {
  kind: "word" | "span";
  start: number;
  end: number;
  left: number;
  width: number;
  bottom: number;
}

export interface DotPoint {
  x: number;
  y: number;
}

const DOT_OFFSET_PX = 3;

const smoothstep = (t: number) => {
  const c = Math.min(1, Math.max(0, t));
  return c * c * (3 - 2 * c);
};

const endPoint = (a: DotAnchor) => (a.kind === "word" ? a.left + a.width * 0.8 : a.left + a.width);
const startPoint = (a: DotAnchor) => (a.kind === "word" ? a.left + a.width * 0.2 : a.left);

/** The dot for time t over anchors sorted by start; undefined before the first anchor. */
export function dotPosition(anchors: readonly DotAnchor[], t: number, options: { fixedWordFraction?: number } = {}): DotPoint | undefined {
  if (anchors.length === 0 || !Number.isFinite(t) || t < anchors[0].start) return undefined;
  for (let i = 0; i < anchors.length; i += 1) {
    const a = anchors[i];
    if (t >= a.start && t < a.end) {
      const fraction = a.end > a.start ? (t - a.start) / (a.end - a.start) : 0;
      const x =
        a.kind === "word" ? a.left + a.width * (0.2 + 0.6 * (options.fixedWordFraction ?? fraction)) : a.left + a.width * fraction;
      return { x, y: a.bottom + DOT_OFFSET_PX };
    }
    const next = anchors[i + 1];
    if (next && t >= a.end && t < next.start) {
      const s = smoothstep((t - a.end) / (next.start - a.end));
      const x0 = endPoint(a);
      const x1 = startPoint(next);
      return { x: x0 + (x1 - x0) * s, y: a.bottom + (next.bottom - a.bottom) * s + DOT_OFFSET_PX };
    }
  }
  const last = anchors[anchors.length - 1];
  return { x: endPoint(last), y: last.bottom + DOT_OFFSET_PX };
}
