import { useEffect, useRef } from "react";
import { useLocation, useNavigate } from "react-router";
import { isInsideShell, listen, menuSetItemEnabled } from "../client";
import { toggleFullscreen } from "./fullscreen";
import { CLOSE_TRANSCRIPT_ITEM, type MenuContext, runMenuAction } from "./nativeMenu";
import { openTranscriptRoute } from "../zevuzoreduz/openTranscriptRoute";
import { useOverlay } from "./Overlay";
import { isTranscriptRoute } from "../common/routePaths";
import { CORE_EVENTS } from "../common/storage";

/** Carries the core's native menu into the interface while the shell is around. */
export function NativeMenuBridge() {
  const location = useLocation();
  const navigate = useNavigate();
  const overlay = useOverlay();
  const context = useRef<MenuContext>(null as unknown as MenuContext);
  context.current = {
    path: location.pathname,
    navigate: (to) => void navigate(to),
    openOverlay: overlay.open,
    toggleFullscreen,
    openTranscript: (id) => openTranscriptRoute(navigate, location.pathname, id),
  };

  useEffect(() => {
    if (!isInsideShell()) return;
    return listen(CORE_EVENTS.menuAction, (id) => void runMenuAction(id, context.current));
  }, []);

  useEffect(() => {
    if (!isInsideShell()) return;
    menuSetItemEnabled(CLOSE_TRANSCRIPT_ITEM, isTranscriptRoute(location.pathname)).catch((error) => {
      console.warn("[NativeMenuBridge] menu_set_item_enabled failed", error);
    });
  }, [location.pathname]);

  return null;
}
