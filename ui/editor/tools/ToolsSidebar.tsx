// The editor's tools, fixed to the right edge: quick switches, a stack of sections that share the
// height, and the channel mixer below. Folds to a rail of icons; publishes its width for the dock.
import { type ReactNode, useLayoutEffect, useRef, useState } from "react";
import { usePublishedSize } from "../../common/usePublishedSize";
import { toggleDebugConsole } from "../../diagnostics/debugConsoleStore";
import { useTrmStudioUnlocked } from "../../zevuzoreduz/useTrmStudioUnlocked";
import { ToolsIcon } from "./sectionIcons";
import { ToolsSection } from "./ToolsSection";
import { fillSectionId, TOOLS_SECTION_MIN_HEIGHT_PX } from "./toolsStackLayout";
import { keyHint } from "../../common/appleKeys";

export interface ToolsSectionDescriptor {
  id: string;
  label: string;
  content: ReactNode;
  advanced?: boolean;
}

export interface ToolsSidebarProps {
  sections: readonly ToolsSectionDescriptor[];
  openSections: ReadonlySet<string>;
  sectionHeights: Readonly<Record<string, number>>;
  onSectionToggle: (id: string) => void;
  onSectionHeightChange: (id: string, height: number, stackHeight: number | null) => void;
  onSectionHeightReset: (id: string) => void;
  onEnsureSectionOpen: (id: string) => void;
  mainToggles?: ReactNode;
  collapsedMainToggles?: ReactNode;
  showAddText?: boolean;
  onAddText?: () => void;
  filename?: string;
  hidden?: boolean;
  channelMixer?: ReactNode;
  channelMixerExpanded?: boolean;
}

const SIDEBAR_WIDTH_VAR = "--proofreader-sidebar-width";
const FILL_GAP_PX = 8;
// under the navbar: the main column's sticky header sits beside the panel, not above it
const TOP = "var(--app-navbar-height, 0px)";

/** The fill section's body height: the stack less every other section, its own header and a gap. */
function useFillHeight(stackRef: React.RefObject<HTMLElement | null>, fillId: string | null, deps: unknown[]) {
  const [fill, setFill] = useState<{ height: number; stack: number | null }>({ height: TOOLS_SECTION_MIN_HEIGHT_PX, stack: null });
  useLayoutEffect(() => {
    const stack = stackRef.current;
    if (!stack) return;
    const measure = () => {
      const stackHeight = stack.clientHeight;
      let others = 0;
      let header = 0;
      for (const el of stack.querySelectorAll<HTMLElement>(":scope > [data-proofreader-tools-section]")) {
        if (el.dataset.proofreaderToolsSection === fillId) header = el.querySelector<HTMLElement>("[data-tools-section-header]")?.offsetHeight ?? 0;
        else others += el.offsetHeight;
      }
      const height = Math.max(TOOLS_SECTION_MIN_HEIGHT_PX, stackHeight - others - header - FILL_GAP_PX);
      setFill((f) => (f.height === height && f.stack === stackHeight ? f : { height, stack: stackHeight }));
    };
    measure();
    const observer = typeof ResizeObserver === "function" ? new ResizeObserver(measure) : null;
    observer?.observe(stack);
    window.addEventListener("resize", measure);
    return () => {
      observer?.disconnect();
      window.removeEventListener("resize", measure);
    };
  }, [stackRef, fillId, ...deps]); // eslint-disable-line react-hooks/exhaustive-deps -- the caller's list of what changes the sections' heights
  return fill;
}

function DebugConsoleButton() {
  return (
    <button type="button" className="rounded p-1 hover:bg-muted" title={keyHint("Debug console (⌘D)")} aria-label="Debug console" onClick={toggleDebugConsole}>
      <ToolsIcon name="debug" />
    </button>
  );
}

export function ToolsSidebar(p: ToolsSidebarProps) {
  const advanced = useTrmStudioUnlocked();
  const [collapsed, setCollapsed] = useState(false);
  const rootRef = useRef<HTMLElement>(null);
  const stackRef = useRef<HTMLDivElement>(null);
  const visible = p.sections.filter((s) => !s.advanced || advanced);
  const visibleIds = visible.map((s) => s.id);
  const fillId = fillSectionId(visibleIds, p.openSections, p.sectionHeights);
  const anyOpen = visibleIds.some((id) => p.openSections.has(id));
  const fill = useFillHeight(stackRef, collapsed ? null : fillId, [collapsed, visibleIds.join(","), [...p.openSections].join(","), JSON.stringify(p.sectionHeights), p.channelMixerExpanded]);
  usePublishedSize(rootRef, SIDEBAR_WIDTH_VAR, "width", !p.hidden);
  const frame = "fixed right-0 bottom-0 z-20 flex flex-col border-l border-border bg-card text-card-foreground";
  // one element for both forms, so its published width follows the fold
  return (
    <aside
      ref={rootRef}
      className={`${frame} ${collapsed ? "w-[2.75rem] items-center gap-1 py-2" : "w-[min(22rem,calc(100vw-28rem))]"}`}
      // hidden, it stays mounted: the mixer's engine keeps the page's channel list and playback
      style={{ top: TOP, display: p.hidden ? "none" : undefined }}
      data-proofreader-tools-sidebar
      data-collapsed={collapsed ? "true" : "false"}
    >
      {collapsed ? (
        <>
        <button type="button" className="rounded p-1 hover:bg-muted" title="Expand tools panel" aria-label="Expand tools panel" onClick={() => setCollapsed(false)}>
          <ToolsIcon name="foldLeft" />
        </button>
        {p.collapsedMainToggles ?? p.mainToggles}
        <div className="mt-1 flex flex-1 flex-col items-center gap-1 overflow-y-auto">
          {visible.map((s) => {
            const open = p.openSections.has(s.id);
            return (
              <button
                key={s.id}
                type="button"
                className={`rounded p-1 ${open ? "bg-primary/20 text-primary" : "hover:bg-muted"}`}
                title={s.label}
                aria-label={s.label}
                aria-expanded={open}
                data-tools-rail-section={s.id}
                onClick={() => {
                  setCollapsed(false);
                  p.onEnsureSectionOpen(s.id);
                }}
              >
                <ToolsIcon name={s.id} />
              </button>
            );
          })}
        </div>
        <DebugConsoleButton />
        </>
      ) : (
        <>
      <div className="flex items-center gap-1 border-b border-border px-2 py-1.5">
        <h2 className="flex-1 text-sm font-semibold">Tools</h2>
        <DebugConsoleButton />
        <button type="button" className="rounded p-1 hover:bg-muted" title="Collapse tools panel" aria-label="Collapse tools panel" onClick={() => setCollapsed(true)}>
          <ToolsIcon name="foldRight" />
        </button>
      </div>
      <div className="space-y-1 border-b border-border px-2 py-1.5">
        {p.mainToggles}
        {p.filename && (
          <p className="truncate text-xs text-muted-foreground" title={p.filename} data-tools-filename>
            {p.filename}
          </p>
        )}
        {p.showAddText && p.onAddText && (
          <button type="button" className="text-xs underline" onClick={p.onAddText}>
            Add text…
          </button>
        )}
      </div>
      <div
        ref={stackRef}
        // beside the expanded mixer the sections may want more than the room left: they scroll
        className={`flex min-h-0 flex-1 flex-col ${anyOpen && !p.channelMixerExpanded ? "overflow-hidden" : "overflow-y-auto"}`}
        data-proofreader-tools-stack
      >
        {visible.map((s) => {
          const isFill = s.id === fillId;
          return (
            <ToolsSection
              key={s.id}
              id={s.id}
              label={s.label}
              icon={s.id}
              open={p.openSections.has(s.id)}
              fillAvailable={isFill}
              height={isFill ? fill.height : p.sectionHeights[s.id]}
              onToggle={() => p.onSectionToggle(s.id)}
              onHeightChange={(h) => p.onSectionHeightChange(s.id, h, stackRef.current?.clientHeight ?? null)}
              onResetHeight={() => p.onSectionHeightReset(s.id)}
              content={s.content}
            />
          );
        })}
      </div>
        </>
      )}
      {/* mounted in both forms: the mixer also runs the channels' playback */}
      {p.channelMixer && <div className={collapsed ? "hidden" : "shrink-0 border-t border-border"}>{p.channelMixer}</div>}
    </aside>
  );
}
