// Outside the editor the bar slides away while the page scrolls down and returns on the way up.

const SCROLL_SHOW_BELOW_PX = 10;
const SCROLL_DELTA_PX = 10;

export interface ScrollState {
  visible: boolean;
  /**
   * The offset a move is measured from: where the bar last changed, carried along while the page
   * keeps moving the way that keeps it (down while hidden, up while shown). Smooth scrolling sends
   * many small events; measured from the last event alone, none would ever cross the threshold.
   */
  anchor: number;
}

export function nextScrollState(state: ScrollState, offset: number): ScrollState {
  if (offset < SCROLL_SHOW_BELOW_PX) return { visible: true, anchor: offset };
  if (state.visible) return offset > state.anchor + SCROLL_DELTA_PX ? { visible: false, anchor: offset } : { visible: true, anchor: Math.min(state.anchor, offset) };
  return offset < state.anchor - SCROLL_DELTA_PX ? { visible: true, anchor: offset } : { visible: false, anchor: Math.max(state.anchor, offset) };
}
