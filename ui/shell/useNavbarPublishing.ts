import { type RefObject, useEffect, useState, useSyncExternalStore } from "react";
import { isFullscreen } from "./fullscreen";
import { nextScrollState, type ScrollState } from "./navbarScroll";
import { getNavbarTranscriptInfo, subscribeNavbarTranscriptInfo } from "../common/navbarStore";

const NAVBAR_HEIGHT_PROPERTY = "--app-navbar-height";

/** Publishes the bar's rendered height on the document root while it is mounted. */
export function usePublishedNavbarHeight(ref: RefObject<HTMLElement | null>): void {
  useEffect(() => {
    const element = ref.current;
    if (!element) return;
    const root = document.documentElement;
    const publish = () => root.style.setProperty(NAVBAR_HEIGHT_PROPERTY, `${element.getBoundingClientRect().height}px`);
    publish();
    let stop: () => void;
    if (typeof ResizeObserver === "function") {
      const observer = new ResizeObserver(publish);
      observer.observe(element);
      stop = () => observer.disconnect();
    } else {
      window.addEventListener("resize", publish);
      stop = () => window.removeEventListener("resize", publish);
    }
    return () => {
      stop();
      root.style.removeProperty(NAVBAR_HEIGHT_PROPERTY);
    };
  }, [ref]);
}

/** Whether the bar shows: always on editor routes, else hidden while scrolling down. */
export function useNavbarVisible(alwaysShown: boolean): boolean {
  const [state, setState] = useState<ScrollState>({ visible: true, anchor: 0 });
  useEffect(() => {
    if (alwaysShown) return;
    setState({ visible: true, anchor: window.scrollY });
    const onScroll = () => setState((s) => nextScrollState(s, window.scrollY));
    window.addEventListener("scroll", onScroll, { passive: true });
    return () => window.removeEventListener("scroll", onScroll);
  }, [alwaysShown]);
  return alwaysShown || state.visible;
}

export function useNavbarTranscriptInfo() {
  return useSyncExternalStore(subscribeNavbarTranscriptInfo, getNavbarTranscriptInfo);
}

export function useFullscreen(): boolean {
  const [on, setOn] = useState(isFullscreen);
  useEffect(() => {
    const update = () => setOn(isFullscreen());
    document.addEventListener("fullscreenchange", update);
    return () => document.removeEventListener("fullscreenchange", update);
  }, []);
  return on;
}
