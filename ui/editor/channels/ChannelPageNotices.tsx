// What the page's channel configuration has to say: the auto-balance note (in the status section),
// the channel-link banner (over the transcript) and the two volume prompts.
import { ChannelLinkBanner } from "./ChannelLinkBanner";
import { ChannelVolumePrompt } from "./ChannelVolumePrompt";
import type { ChannelConfigState } from "./useChannelConfig";

export function BalanceNotice({ channels }: { channels: ChannelConfigState }) {
  return (
    channels.balanceNotice && (
      <p className="text-xs" data-mixer-auto-balance>
        Channel levels auto-balanced from recording analysis.{" "}
        <button type="button" className="underline" onClick={channels.dismissBalanceNotice}>
          Dismiss
        </button>
      </p>
    )
  );
}

export function ChannelLinkNotice({ channels }: { channels: ChannelConfigState }) {
  const banner = channels.linkBanner;
  return (
    banner && (
      <ChannelLinkBanner
        channelFilterHidesAll={banner.channelFilterHidesAll}
        mismatch={banner.mismatch}
        onRepair={channels.repairLinks}
        onDismiss={channels.dismissLinkBanner}
      />
    )
  );
}

export function ChannelVolumePrompts({ channels }: { channels: ChannelConfigState }) {
  return (["large", "compact"] as const).map((size) => {
    const prompt = channels.prompts[size];
    return (
      prompt && (
        <ChannelVolumePrompt
          key={`${size}-${prompt.channelIndex}-${prompt.gainPercent}`}
          prompt={prompt}
          size={size}
          onClose={() => channels.closePrompt(size)}
          onRetranscribe={channels.retranscribe}
        />
      )
    );
  });
}
