// The banner that reports words hidden by the enabled channels, or a loud channel left without
// words by the speaker assignment, and offers to re-assign the words from the volume data.
import { useState } from "react";
import type { ChannelMismatch } from "./channelLinks";
import { failureText } from "../../common/failureText";

export function channelLinkBannerText(channelFilterHidesAll: boolean, mismatch: ChannelMismatch | null): string {
  const head = channelFilterHidesAll
    ? "No transcript text is linked to the channel(s) you have enabled. Words may have been assigned to other channels during import."
    : mismatch
      ? `Channel ${mismatch.dominantExcludedChannel + 1} has audio but no linked words — import may have mis-assigned channels.`
      : "Transcript text may not match the active audio channels.";
  return `${head} Repair channel links to re-assign words from volume data.`;
}

export function ChannelLinkBanner({
  channelFilterHidesAll,
  mismatch,
  onRepair,
  onDismiss,
}: {
  channelFilterHidesAll: boolean;
  mismatch: ChannelMismatch | null;
  onRepair: () => Promise<void>;
  onDismiss: () => void;
}) {
  const [repairing, setRepairing] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  // only a repair that was stored dismisses the banner; a failed one stays with its cause
  const repair = async () => {
    if (repairing) return;
    setRepairing(true);
    setFailure(null);
    try {
      await onRepair();
      onDismiss();
    } catch (error) {
      console.error("Channel link repair failed", error);
      setFailure(failureText(error, "Channel link repair failed"));
    } finally {
      setRepairing(false);
    }
  };
  return (
    <div className="mt-2 flex items-start gap-2 rounded border border-amber-500/60 bg-amber-500/10 p-2 text-sm" role="status" data-channel-link-banner>
      <div className="flex-1">
        <p>{channelLinkBannerText(channelFilterHidesAll, mismatch)}</p>
        {failure && (
          <p className="text-xs text-red-600" data-channel-link-error>
            {failure}
          </p>
        )}
      </div>
      <button type="button" className="rounded border border-border px-2 py-1" disabled={repairing} onClick={() => void repair()}>
        {repairing ? (
          <>
            <span className="mr-1 inline-block h-3 w-3 animate-spin rounded-full border-2 border-current border-t-transparent" aria-hidden />
            Repairing…
          </>
        ) : (
          "Repair channel links"
        )}
      </button>
      <button type="button" aria-label="Dismiss" className="px-1" disabled={repairing} onClick={onDismiss}>
        ×
      </button>
    </div>
  );
}
