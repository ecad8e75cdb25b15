// Publishes an element's width or height as a document CSS variable (pixels), refreshed a frame
// after each resize and removed when the element goes away, so fixed parts can place themselves.
import { type RefObject, useEffect } from "react";

export function usePublishedSize(ref: RefObject<HTMLElement | null>, variable: string, dimension: "width" | "height", active = true): void {
  useEffect(() => {
    const el = ref.current;
    if (!active || !el) return;
    const root = document.documentElement.style;
    let frame = 0;
    const publish = () => {
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(() => root.setProperty(variable, `${el.getBoundingClientRect()[dimension]}px`));
    };
    publish();
    const observer = typeof ResizeObserver === "function" ? new ResizeObserver(publish) : null;
    observer?.observe(el);
    return () => {
      cancelAnimationFrame(frame);
      observer?.disconnect();
      root.removeProperty(variable);
    };
  }, [ref, variable, dimension, active]);
}
