/** The media element's parts that carrying its playback over to a new source touches. */
type CarriedElement = Pick<HTMLMediaElement, "paused" | "currentTime" | "play" | "addEventListener">;

/**
 * When the element has begun (a position or playing), its next source starts where it was and
 * plays on if it played: a new source would otherwise start over at 0, paused. Taken as the source
 * changes, so a seek made since the page chose the source is the one kept; a seek made while the
 * new source loads is kept too, whatever its position (0 included: Home, a first word at 0 s):
 * `seeks` counts the page's seeks, and the element stands at the sought position when its
 * metadata arrives (a position set before the metadata is where the element starts).
 */
export function carryPlaybackOver(element: CarriedElement, seeks: () => number): void {
  if (element.paused && element.currentTime === 0) return;
  const at = element.currentTime;
  const playing = !element.paused;
  const seeksBefore = seeks();
  element.addEventListener(
    "loadedmetadata",
    () => {
      if (seeks() === seeksBefore) element.currentTime = at;
      if (playing) element.play().catch((error) => console.warn("[tavik:fe] resuming on the new audio source failed", error));
    },
    { once: true },
  );
}
