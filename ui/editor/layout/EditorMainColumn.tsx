// The page's main column: full height, room below for the player dock and to the right for the side
// panel (a fixed 22rem while the opening anchors panel is open); its content area is dimmed and
// ignores the pointer while that panel is open, and makes room for the edit-mode bar while it shows.
import type { ReactNode } from "react";

export interface EditorMainColumnProps {
  /** Above the content: the processing strip and the find bar. */
  top?: ReactNode;
  anchorsPanelOpen?: boolean;
  children: ReactNode;
  /** Data attributes of the column (the page's markers). */
  [data: `data-${string}`]: string | number | undefined;
}

export function EditorMainColumn({ top, anchorsPanelOpen = false, children, ...data }: EditorMainColumnProps) {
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
      {top}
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
