// The geometry of the page's fixed and floating panels, shared by the browser tier's layout check
// and the end-to-end tier's check of the real window: the boxes of the panels, controls and words
// as the page lays them out (a function run in the page, also passed to WebDriver as its source),
// and the comparison of every pair of panels shown, and of each panel against the page's content.
/**
 * In the page: the boxes of every panel shown (each fixed or sticky element, the open tools
 * sections and the channel mixer, the panels in the player dock's tray), each named by its marker, with the indexes of the panels it
 * lies inside; the boxes of the page's controls that are not part of a panel, and of the
 * transcript's words; and the channel names the mixer cuts short.
 */
export function pageBoxes() {
  // what is shown of an element: its box cut by every ancestor that clips (a scrolled stack)
  const rect = (el) => {
    const r = el.getBoundingClientRect();
    const box = { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
    for (let a = el.parentElement; a && a !== document.body; a = a.parentElement) {
      if (getComputedStyle(a).overflow === "visible") continue;
      const c = a.getBoundingClientRect();
      Object.assign(box, { left: Math.max(box.left, c.left), top: Math.max(box.top, c.top), right: Math.min(box.right, c.right), bottom: Math.min(box.bottom, c.bottom) });
    }
    return box;
  };
  const name = (el) => {
    const marker = [...el.attributes].find((a) => a.name.startsWith("data-"));
    return marker ? `${marker.name}${marker.value ? `=${marker.value}` : ""}` : `${el.tagName.toLowerCase()}.${el.className}`.slice(0, 80);
  };
  const shown = (el) => {
    const r = el.getBoundingClientRect();
    const style = getComputedStyle(el);
    return r.width > 0 && r.height > 0 && style.visibility !== "hidden" && style.pointerEvents !== "none" && r.bottom > 0 && r.top < innerHeight;
  };
  const all = [...document.querySelectorAll("body *")];
  const floating = all.filter((el) => {
    const position = getComputedStyle(el).position;
    if (position !== "fixed" && position !== "sticky") return false;
    const r = el.getBoundingClientRect();
    // a backdrop over the whole window belongs to a modal: it is meant to cover
    return !(r.width >= innerWidth - 1 && r.height >= innerHeight - 1);
  });
  // the parts that share a panel: the sidebar's sections and mixer, the dock's small panels
  const parts = [...document.querySelectorAll('[data-proofreader-tools-section][data-open="true"], [data-proofreader-channel-mixer="true"], [data-proofreader-dock-tray] > * > *')];
  const panels = [...new Set([...floating, ...parts])].filter(shown);
  const controls = all.filter((el) => el.matches("input, textarea, select, button, a[href], [contenteditable=true]") && shown(el) && !panels.some((p) => p.contains(el)));
  const words = [...document.querySelectorAll("[data-proofreader-global-word-idx]")].filter(shown);
  return {
    panels: panels.map((el) => ({ name: name(el), box: rect(el), inside: panels.flatMap((p, i) => (p !== el && p.contains(el) ? [i] : [])) })),
    words: words.map((el) => ({ name: `word "${el.textContent.trim()}"`, box: rect(el) })),
    cutLabels: [...document.querySelectorAll("[data-channel-mixer-label]")].filter((el) => el.scrollWidth > el.clientWidth).map((el) => el.textContent),
    controls: controls.map((el) => ({ name: `${el.tagName.toLowerCase()} "${(el.getAttribute("aria-label") ?? el.textContent ?? "").trim().slice(0, 40)}"`, box: rect(el) })),
  };
}

const overlap = (a, b) => a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;

// The bars that frame the scrolled page: what scrolls passes under them, which is not covering it.
const FRAME = ["data-app-navbar", "data-proofreader-bottom-dock", "data-proofreader-tools-sidebar", "data-editor-sticky-header"];
const isFrame = (panel) => FRAME.some((marker) => panel.name === marker || panel.name.startsWith(`${marker}=`));
/** A frame bar, or a part of one (the dock's small panels scroll nothing over the page). */
const framing = (panel, panels) => isFrame(panel) || panel.inside.some((i) => isFrame(panels[i]));

/**
 * Every pair of panels that overlaps (a panel and one it lies inside excepted), and every control
 * or word under a panel that does not frame the page.
 */
export function coverings({ panels, controls, words = [] }) {
  const found = [];
  let pairs = 0;
  panels.forEach((a, i) =>
    panels.slice(i + 1).forEach((b, k) => {
      const j = i + 1 + k;
      if (a.inside.includes(j) || b.inside.includes(i)) return;
      pairs += 1;
      if (overlap(a.box, b.box)) found.push(`${a.name} ${JSON.stringify(a.box)} overlaps ${b.name} ${JSON.stringify(b.box)}`);
    }),
  );
  for (const c of [...controls, ...words]) for (const p of panels) if (!framing(p, panels) && overlap(c.box, p.box)) found.push(`${p.name} covers ${c.name} ${JSON.stringify(c.box)}`);
  return { pairs, found };
}

