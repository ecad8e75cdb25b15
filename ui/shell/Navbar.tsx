import { useEffect, useRef, useState } from "react";
import { Link, useLocation, useNavigate } from "react-router";
import { PRODUCT_VERSION } from "../config/product";
import { BrandLogo } from "../common/BrandLogo";
import { DebugConsoleLauncher } from "../diagnostics/DebugConsole";
import { toggleFullscreen } from "./fullscreen";
import type { ExportAction, ExportGroup, NavbarTranscriptInfo } from "../common/navbarStore";
import { chipValue, reviewButtonText } from "./navbarText";
import { requestUpload } from "../common/openRequests";
import { useOverlay } from "./Overlay";
import { isEditorRoute, isNavLinkActive, LIST_PATH, RECIPES_PATH, SETTINGS_PATH } from "../common/routePaths";
import { openMerrowAdmin, useNavbarCloudDuties } from "../online/navbarCloud";
import { SyncButton } from "../online/SyncButton";
import { useAdminModeState } from "../online/useMerrowSync";
import { useFullscreen, useNavbarTranscriptInfo, useNavbarVisible, usePublishedNavbarHeight } from "./useNavbarPublishing";

const LINKS = [
  { label: "Zevuzoreduz", to: LIST_PATH },
  { label: "Recipes", to: RECIPES_PATH },
  { label: "Settings", to: SETTINGS_PATH },
];

const CHIP_DELAYS_MS = [0, 90, 180, 260];

const chipFrame = "rounded-md border border-border bg-muted/40 px-2 py-0.5 text-xs whitespace-nowrap";
const chipClass = `${chipFrame} shrink-0`;
// the bar keeps one line: its chips and buttons never wrap, the file name alone gives way (cut short, whole in its tooltip)
const buttonFrame = "whitespace-nowrap rounded-md border border-border px-2 py-1 text-xs text-foreground hover:bg-muted disabled:opacity-50";
const buttonClass = `shrink-0 ${buttonFrame}`;
/**
 * The review badge gives way last, after the upload time and the status, cut short with its whole
 * text in its tooltip: every part of the header can give way, so it never runs over the bar's controls.
 */
const shrinkingButtonClass = `min-w-0 shrink truncate ${buttonFrame}`;

/** A value that flips about its horizontal axis whenever it changes. */
function Flip({ value, delayMs = 0, slow = false }: { value: string; delayMs?: number; slow?: boolean }) {
  return (
    <span
      key={value}
      className={slow ? "navbar-flip-slow inline-block" : "navbar-flip inline-block"}
      style={{ animationDelay: `${delayMs}ms` }}
    >
      {value}
    </span>
  );
}

function StatusChip({ info }: { info: NavbarTranscriptInfo }) {
  const [open, setOpen] = useState(false);
  const detail = info.statusDetail;
  return (
    <span
      className="relative flex min-w-0 shrink-[20]"
      onMouseEnter={() => setOpen(true)}
      onMouseLeave={() => setOpen(false)}
      onFocus={() => setOpen(true)}
      onBlur={() => setOpen(false)}
    >
      <span className={`${chipFrame} min-w-0 truncate`} tabIndex={detail ? 0 : undefined} title={`Status ${chipValue(info.status)}`} data-navbar-chip="status">
        Status <Flip value={chipValue(info.status)} delayMs={CHIP_DELAYS_MS[3]} />
      </span>
      {open && detail && (
        <span className="absolute top-full left-0 z-50 mt-1 w-72 rounded-md border border-border bg-popover p-3 text-xs text-popover-foreground shadow-lg">
          <strong className="block">{detail.title}</strong>
          <span className="mt-1 block text-muted-foreground">{detail.summary}</span>
          <ul className="mt-2 list-disc pl-4">
            {detail.bullets.map((b) => (
              <li key={b}>{b}</li>
            ))}
          </ul>
        </span>
      )}
    </span>
  );
}

function EditorHeader({ info }: { info: NavbarTranscriptInfo }) {
  const review = reviewButtonText(info.proofPercent, info.openIssueCount);
  return (
    <div className="navbar-flip-slow flex min-w-0 items-center gap-2" data-navbar-editor-header>
      <span className={`${chipFrame} max-w-[18rem] min-w-0 truncate lg:shrink-0`} title={info.titleTooltip ?? info.title}>
        <Flip value={chipValue(info.title)} delayMs={CHIP_DELAYS_MS[0]} />
      </span>
      <span className={chipClass}>
        Duration <Flip value={chipValue(info.duration)} delayMs={CHIP_DELAYS_MS[1]} />
      </span>
      {/* where the bar is short of room the upload time gives way first; in a window under 1024 px the file name too */}
      <span className={`${chipFrame} min-w-0 shrink-[100] truncate`} title={`Uploaded ${chipValue(info.uploadedAt)}`}>
        Uploaded <Flip value={chipValue(info.uploadedAt)} delayMs={CHIP_DELAYS_MS[2]} />
      </span>
      {info.recordings && info.recordings.length > 1 && (
        <span className={chipClass} title={`Recordings: ${info.recordings.join(", ")}`} data-navbar-chip="recordings">
          {`${info.recordings.length} recordings`}
        </span>
      )}
      <StatusChip info={info} />
      {info.activityBusy && (
        <span
          className="inline-block h-3 w-3 shrink-0 animate-spin rounded-full border-2 border-sky-400 border-t-transparent"
          title={info.activityLabel ?? "Working on transcript…"}
          aria-label={info.activityLabel ?? "Transcript activity in progress"}
          role="status"
          data-editor-activity={info.activityLabel ?? ""}
        />
      )}
      {review && (
        <button type="button" className={shrinkingButtonClass} title={`Open review issues (${review})`} onClick={() => info.onProofStatusClick?.()}>
          {review}
        </button>
      )}
    </div>
  );
}

function isGroup(entry: ExportAction | ExportGroup): entry is ExportGroup {
  return "children" in entry;
}

function MenuItem({ label, nested = false, onClick }: { label: string; nested?: boolean; onClick: () => void }) {
  return (
    <button
      type="button"
      role="menuitem"
      className={`block w-full rounded py-1 text-left hover:bg-muted ${nested ? "pr-2 pl-5" : "px-2"}`}
      onClick={onClick}
    >
      {label}
    </button>
  );
}

function ExportMenu({ info }: { info: NavbarTranscriptInfo }) {
  const [open, setOpen] = useState(false);
  const [openGroup, setOpenGroup] = useState<string | null>(null);
  const button = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState({ top: 0, right: 8 });

  useEffect(() => {
    if (!open) return;
    const rect = button.current?.getBoundingClientRect();
    if (rect) setPlace({ top: rect.bottom + 4, right: Math.max(8, window.innerWidth - rect.right) });
    const onPointer = (event: MouseEvent) => {
      const target = event.target as Node;
      if (!button.current?.contains(target) && !menu.current?.contains(target)) setOpen(false);
    };
    const onKey = (event: KeyboardEvent) => event.key === "Escape" && setOpen(false);
    document.addEventListener("mousedown", onPointer);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("mousedown", onPointer);
      document.removeEventListener("keydown", onKey);
    };
  }, [open]);

  const run = (action: ExportAction) => {
    setOpen(false);
    action.onSelect();
  };
  return (
    <>
      <button ref={button} type="button" className={buttonClass} onClick={() => setOpen((o) => !o)}>
        {info.exportMenuLabel}
      </button>
      {open && (
        <div
          ref={menu}
          role="menu"
          className="fixed z-[1000] min-w-48 rounded-md border border-border bg-popover p-1 text-sm text-popover-foreground shadow-lg"
          style={{ top: place.top, right: place.right }}
        >
          {info.exportActions.map((entry) =>
            isGroup(entry) ? (
              <div key={entry.id}>
                <MenuItem label={entry.label} onClick={() => setOpenGroup((g) => (g === entry.id ? null : entry.id))} />
                {openGroup === entry.id &&
                  entry.children.map((child) => <MenuItem key={child.id} label={child.label} nested onClick={() => run(child)} />)}
              </div>
            ) : (
              <MenuItem key={entry.id} label={entry.label} onClick={() => run(entry)} />
            ),
          )}
        </div>
      )}
    </>
  );
}

export function Navbar() {
  const { pathname } = useLocation();
  const navigate = useNavigate();
  const overlay = useOverlay();
  const info = useNavbarTranscriptInfo();
  const fullscreen = useFullscreen();
  const header = useRef<HTMLElement>(null);
  const onEditor = isEditorRoute(pathname);
  const visible = useNavbarVisible(onEditor);
  usePublishedNavbarHeight(header);
  useNavbarCloudDuties(pathname);
  const { allowed: adminAllowed } = useAdminModeState();

  // an opaque bar without a backdrop blur: the blur redraws the strip of page under the bar on
  // every scrolled frame, which halves the frame rate of a long transcript in a software-drawn view
  return (
    <header
      ref={header}
      data-app-navbar
      data-visible={visible ? "true" : "false"}
      className="sticky top-0 z-40 flex h-12 items-center gap-3 border-b border-border bg-background px-4 transition-transform duration-300"
      style={{ transform: visible ? "translateY(0)" : "translateY(-100%)" }}
    >
      <button
        type="button"
        className="shrink-0"
        aria-label="Go to transcripts list"
        title="Zevuzoreduz"
        onClick={() => void navigate(LIST_PATH)}
      >
        <BrandLogo size="tiny" bars={false} />
      </button>
      {onEditor ? (
        <EditorHeader info={info} />
      ) : (
        <nav className="navbar-flip flex items-center gap-1" data-navbar-links>
          {LINKS.map((link) => {
            const active = isNavLinkActive(pathname, link.to);
            return (
              <Link
                key={link.to}
                to={link.to}
                aria-current={active ? "page" : undefined}
                className={`rounded-md px-2 py-1 text-sm ${active ? "bg-muted text-foreground" : "text-muted-foreground hover:text-foreground"}`}
              >
                {link.label}
              </Link>
            );
          })}
          {adminAllowed && (
            <button type="button" className="rounded-md px-2 py-1 text-sm text-muted-foreground hover:text-foreground" onClick={() => void openMerrowAdmin()}>
              Admin
            </button>
          )}
        </nav>
      )}
      <div className="ml-auto flex shrink-0 items-center gap-2">
        <button
          type="button"
          className={buttonClass}
          title="Open .tavik, .trm, .wav, or .mp3"
          aria-label="Open audio or TAVIK package"
          onClick={() => requestUpload()}
        >
          Open
        </button>
        <span className={chipClass} title={`Desktop version ${PRODUCT_VERSION}`}>
          v{PRODUCT_VERSION}
        </span>
        <SyncButton className={buttonClass} />
        {onEditor && info.exportActions.length > 0 && <ExportMenu info={info} />}
        <button
          type="button"
          className={buttonClass}
          title={fullscreen ? "Exit fullscreen" : "Enter fullscreen"}
          onClick={() => void toggleFullscreen()}
        >
          {fullscreen ? "Windowed" : "Fullscreen"}
        </button>
        <button type="button" className={buttonClass} title="Keyboard Shortcuts" aria-label="Keyboard Shortcuts" onClick={() => overlay.open("shortcuts")}>
          ?
        </button>
        <DebugConsoleLauncher className={buttonClass} />
      </div>
    </header>
  );
}
