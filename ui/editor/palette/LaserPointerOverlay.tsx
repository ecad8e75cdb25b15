// A presenter's laser pointer: a red dot with a glow, a thin cross and a pulsing ring that follow
// the mouse (or the first touch) above everything, without catching the mouse.
import { useEffect, useRef, useState } from "react";
import { laserKeyAction } from "./pageKeys";
import { keyHint } from "../../common/appleKeys";

export interface LaserPointerOverlayProps {
  enabled: boolean;
  onEnabledChange: (enabled: boolean) => void;
}

export function LaserPointerOverlay({ enabled, onEnabledChange }: LaserPointerOverlayProps) {
  const latest = useRef({ enabled, onEnabledChange });
  latest.current = { enabled, onEnabledChange };
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const action = laserKeyAction(e, latest.current.enabled);
      if (!action) return;
      if (action === "toggle") e.preventDefault();
      latest.current.onEnabledChange(action === "toggle" ? !latest.current.enabled : false);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  const [at, setAt] = useState(() => ({ x: (globalThis.innerWidth ?? 0) / 2, y: (globalThis.innerHeight ?? 0) / 2 }));
  useEffect(() => {
    if (!enabled) return;
    let frame = 0;
    let next: { x: number; y: number } | null = null;
    // at most one position per animation frame
    const follow = (x: number, y: number) => {
      next = { x, y };
      if (frame) return;
      frame = requestAnimationFrame(() => {
        frame = 0;
        if (next) setAt(next);
      });
    };
    const onMove = (e: MouseEvent) => follow(e.clientX, e.clientY);
    const onTouch = (e: TouchEvent) => {
      const touch = e.touches[0];
      if (touch) follow(touch.clientX, touch.clientY);
    };
    window.addEventListener("mousemove", onMove, { passive: true });
    window.addEventListener("touchmove", onTouch, { passive: true });
    window.addEventListener("touchstart", onTouch, { passive: true });
    return () => {
      window.removeEventListener("mousemove", onMove);
      window.removeEventListener("touchmove", onTouch);
      window.removeEventListener("touchstart", onTouch);
      cancelAnimationFrame(frame);
    };
  }, [enabled]);

  if (!enabled) return null;
  return (
    <div className="pointer-events-none fixed inset-0 z-[100]" aria-hidden="true" data-laser-pointer-overlay>
      <div className="absolute left-0 right-0 h-px bg-red-500/40" style={{ top: at.y }} />
      <div className="absolute top-0 bottom-0 w-px bg-red-500/40" style={{ left: at.x }} />
      <div className="absolute h-10 w-10 -translate-x-1/2 -translate-y-1/2 animate-ping rounded-full border-2 border-red-500/70" style={{ left: at.x, top: at.y }} />
      <div
        className="absolute h-3.5 w-3.5 -translate-x-1/2 -translate-y-1/2 rounded-full bg-red-500"
        style={{ left: at.x, top: at.y, boxShadow: "0 0 12px 6px rgba(239, 68, 68, 0.55)" }}
        data-laser-pointer-dot
      />
      <div
        className="absolute left-3 rounded bg-black/70 px-2 py-1 text-xs text-white"
        style={{ top: "calc(var(--app-navbar-height, 64px) + var(--proofreader-sticky-height, 0px) + 8px)" }}
      >
        Laser pointer · <span className="opacity-60">Esc off</span> · <span className="opacity-60">{keyHint("⌘⇧L")}</span> toggle
      </div>
    </div>
  );
}
