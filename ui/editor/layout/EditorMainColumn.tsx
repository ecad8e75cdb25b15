// The page's main column: full height, room below for the player dock and to the right for the side
// panel (a fixed 22rem while the opening anchors panel is open); its content area is dimmed and
// ignores the pointer while that panel is open, and makes room for the edit-mode bar while it shows.
// Its top (the processing strip and the find bar) sticks under the navbar and the edit-mode bar and
// publishes its height, so a block scrolled into view lands below it, not under it.
import { type ReactNode, useRef } from "react";
import { usePublishedSize } from "../../common/usePublishedSize";

const STICKY_HEIGHT_VAR = "--proofreader-sticky-height";

export interface EditorMainColumnProps {
  /** Above the content: the processing strip and the find bar. */
  top?: ReactNode;
  anchorsPanelOpen?: boolean;
  children: ReactNode;
  /** Data attributes of the column (the page's markers). */
  [data: `data-${string}`]: string | number | undefined;
}

export function EditorMainColumn({ top, anchorsPanelOpen = false, children, ...data }: EditorMainColumnProps) {
  const stickyRef = useRef<HTMLDivElement>(null);
  usePublishedSize(stickyRef, STICKY_HEIGHT_VAR, "height");
  return (
    <div
      {...data}
      className="flex min-h-full flex-col"
      style={{
        paddingBottom: "var(--proofreader-bottom-dock-height, 7rem)",
        paddingRight: anchorsPanelOpen ? "22rem" : "var(--proofreader-sidebar-width, 22rem)",
      }}
      data-editor-main-column
    >
      <div
        ref={stickyRef}
        className="sticky z-20 bg-background"
        style={{ top: "calc(var(--app-navbar-height, 3rem) + var(--proofreader-edit-mode-bar-height, 0px))" }}
        data-editor-sticky-header
      >
        {top}
      </div>
      <div
        className={anchorsPanelOpen ? "pointer-events-none opacity-40" : undefined}
        // the edit-mode bar floats over the page and publishes its height while it shows
        style={{ paddingTop: "var(--proofreader-edit-mode-bar-height, 0px)" }}
        aria-hidden={anchorsPanelOpen || undefined}
        data-editor-content
        data-dimmed={anchorsPanelOpen ? "true" : "false"}
      >
        {children}
      </div>
    </div>
  );
}
