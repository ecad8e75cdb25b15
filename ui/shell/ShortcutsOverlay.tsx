import { useEscapeKey } from "../common/useEscapeKey";
import { replayEditTour } from "../editor/editTour";
import { modifierName, type OverlayTab } from "./overlayKeys";
import { useOverlay } from "./Overlay";
import { shortcutEntries } from "./shortcutList";

const TABS: { tab: OverlayTab; label: string }[] = [
  { tab: "shortcuts", label: "Shortcuts" },
  { tab: "playback", label: "Playback" },
  { tab: "profile", label: "Profile" },
];

function ShortcutsTab({ onReplay }: { onReplay: () => void }) {
  const entries = shortcutEntries(modifierName(navigator.userAgent));
  return (
    <section>
      <h2 className="text-lg font-semibold">Proofreader keyboard shortcuts</h2>
      <dl className="mt-3 grid grid-cols-2 gap-x-6 gap-y-1 text-sm">
        {entries.map(([key, meaning]) => (
          <div key={key + meaning} className="flex gap-2">
            <dt className="font-bold whitespace-nowrap">{key}</dt>
            <dd className="text-muted-foreground">{meaning}</dd>
          </div>
        ))}
      </dl>
      <button type="button" className="mt-4 rounded-md border border-border px-3 py-1 text-sm hover:bg-muted" onClick={onReplay}>
        Replay editing tour
      </button>
    </section>
  );
}

export function ShortcutsOverlay() {
  const overlay = useOverlay();
  useEscapeKey(overlay.close, overlay.isOpen);
  if (!overlay.isOpen) return null;
  return (
    <div className="fixed inset-0 z-[900] flex items-center justify-center" data-shortcuts-overlay={overlay.activeTab}>
      <button
        type="button"
        aria-label="Close shortcuts panel"
        className="absolute inset-0 bg-black/60 backdrop-blur-sm"
        onClick={overlay.close}
      />
      <div role="dialog" className="relative max-h-[85vh] w-[min(48rem,92vw)] overflow-auto rounded-lg border border-border bg-card p-5 text-card-foreground shadow-xl">
        <div className="mb-4 flex items-center gap-2">
          {TABS.map(({ tab, label }) => (
            <button
              key={tab}
              type="button"
              aria-pressed={overlay.activeTab === tab}
              className={`rounded-md px-3 py-1 text-sm ${overlay.activeTab === tab ? "bg-muted" : "hover:bg-muted/60"}`}
              onClick={() => overlay.setTab(tab)}
            >
              {label}
            </button>
          ))}
          <button type="button" className="ml-auto rounded-md border border-border px-3 py-1 text-sm hover:bg-muted" onClick={overlay.close}>
            Close
          </button>
        </div>
        {overlay.activeTab === "shortcuts" && (
          <ShortcutsTab
            onReplay={() => {
              replayEditTour();
              overlay.close();
            }}
          />
        )}
        {overlay.activeTab === "playback" && (
          <section>
            <h2 className="text-lg font-semibold">Playback Settings</h2>
            <p className="mt-2 text-sm text-muted-foreground">(Future) Default seek steps, autoplay on seek, speed presets.</p>
          </section>
        )}
        {overlay.activeTab === "profile" && (
          <section>
            <h2 className="text-lg font-semibold">Profile</h2>
            <p className="mt-2 text-sm text-muted-foreground">(Future) User info, preferences.</p>
          </section>
        )}
      </div>
    </div>
  );
}
