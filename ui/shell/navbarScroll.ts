// Outside the editor the bar slides away while the page scrolls down and returns on the way up.

const SCROLL_SHOW_BELOW_PX = 10;
const SCROLL_DELTA_PX = 10;

export interface ScrollState {
  visible: boolean;
  lastOffset: number;
}

export function nextScrollState(state: ScrollState, offset: number): ScrollState {
  let visible = state.visible;
  if (offset < SCROLL_SHOW_BELOW_PX) visible = true;
  else if (offset > state.lastOffset + SCROLL_DELTA_PX) visible = false;
  else if (offset < state.lastOffset - SCROLL_DELTA_PX) visible = true;
  return { visible, lastOffset: offset };
}
