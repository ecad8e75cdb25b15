// Offers a newer desktop release: the core announces it at start-up, possibly before this mounts,
// so the banner also asks the core once when it mounts (the core answers with its start-up check).
import { useEffect, useState } from "react";
import { checkDesktopUpdate, type DesktopUpdateInfo, isInsideShell, listen, merrowOpenBrowser } from "../client";
import { CORE_EVENTS, readStored, SESSION_KEYS, writeStored } from "../common/storage";
import { flushPendingWrites } from "./pendingWrites";
import { acceptOffer, canUpdateInPlace, progressText, type UpdateProgress, updateInPlace } from "./updateOffer";

function openExternal(url: string) {
  merrowOpenBrowser(url).catch(() => window.open(url, "_blank", "noopener,noreferrer"));
}

export function UpdateBanner() {
  const [offer, setOffer] = useState<DesktopUpdateInfo | null>(null);
  const [progress, setProgress] = useState<UpdateProgress | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    if (!isInsideShell()) return;
    const take = (info: unknown) => {
      const accepted = acceptOffer(info as DesktopUpdateInfo | null, readStored("session", SESSION_KEYS.updateBannerDismissed));
      if (!accepted) return;
      setOffer(accepted);
      setProgress(null);
      setError(null);
    };
    const stopOffers = listen(CORE_EVENTS.desktopUpdateAvailable, take);
    const stopProgress = listen(CORE_EVENTS.desktopUpdateProgress, (payload) => {
      const next = payload as UpdateProgress;
      setProgress(next);
      // edits made while the installer downloaded: the application ends right after the launch
      if (next?.phase === "applying") void flushPendingWrites();
      if (next?.phase === "error" && next.message) {
        setError(next.message);
        setBusy(false);
      }
    });
    checkDesktopUpdate().then(take, () => {});
    return () => {
      stopOffers();
      stopProgress();
    };
  }, []);

  if (!offer) return null;
  const link = offer.htmlUrl || offer.downloadUrl || "";
  const updateNow = async () => {
    setBusy(true);
    setError(null);
    setProgress({ phase: "downloading", percent: 0 });
    try {
      await updateInPlace(offer);
    } catch (failure) {
      setError(failure instanceof Error ? failure.message : String(failure));
      setBusy(false);
      setProgress(null);
    }
  };
  const button = "rounded-md border border-border px-3 py-1 text-sm hover:bg-muted disabled:opacity-60";
  const line = progressText(progress);
  return (
    <div className="fixed right-4 bottom-4 z-[1300] w-80 rounded-lg border border-border bg-card p-4 text-card-foreground shadow-xl" data-update-banner>
      <p className="font-semibold">Update available</p>
      <p className="mt-1 text-sm">
        You are on v{offer.currentVersion}. Latest release is {offer.latestTag}.
      </p>
      {offer.assetName && <p className="text-xs text-muted-foreground">{offer.assetName}</p>}
      {offer.installUnavailableReason && <p className="mt-1 text-xs text-muted-foreground">{offer.installUnavailableReason}</p>}
      {line && <p className="mt-1 text-xs">{line}</p>}
      {error && <p className="mt-1 text-xs text-red-400">{error}</p>}
      <div className="mt-3 flex flex-wrap gap-2">
        {canUpdateInPlace(offer) ? (
          <button type="button" className={button} disabled={busy} onClick={() => void updateNow()}>
            {busy ? "Updating…" : "Update now"}
          </button>
        ) : (
          <button type="button" className={button} disabled={busy} onClick={() => openExternal(link)}>
            Download
          </button>
        )}
        {offer.htmlUrl && (
          <button type="button" className={button} disabled={busy} onClick={() => openExternal(link)}>
            Release notes
          </button>
        )}
        <button
          type="button"
          className={button}
          disabled={busy}
          onClick={() => {
            writeStored("session", SESSION_KEYS.updateBannerDismissed, offer.latestVersion ?? "");
            setOffer(null);
          }}
        >
          Not now
        </button>
      </div>
    </div>
  );
}
