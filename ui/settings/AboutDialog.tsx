// The About box of the user settings page: the logo, what the application does and its version.
import { useEscapeKey } from "../common/useEscapeKey";
import { PRODUCT_VERSION } from "../config/product";
import { BrandLogo } from "../common/BrandLogo";

export function AboutDialog({ onClose }: { onClose: () => void }) {
  useEscapeKey(onClose);

  return (
    <div className="fixed inset-0 z-[1000] flex items-center justify-center">
      <div className="absolute inset-0 bg-black/60 backdrop-blur-sm" data-about-backdrop onClick={onClose} />
      <div role="dialog" aria-modal="true" aria-label="About" className="relative w-full max-w-md rounded-lg border border-border bg-card p-6 text-card-foreground shadow-xl">
        <div className="flex items-start justify-between">
          <h2 className="text-lg font-semibold">About</h2>
          <button type="button" aria-label="Close" className="rounded-md px-2 text-muted-foreground hover:text-foreground" onClick={onClose}>
            ×
          </button>
        </div>
        <div className="mt-4 flex justify-center">
          <BrandLogo size="large" />
        </div>
        <p className="mt-4 text-sm">Kestrin is a cross-platform desktop application that transforms courtroom audio into high-quality, multi-version transcripts.</p>
        <p className="mt-2 text-sm" data-about-version>
          Version {PRODUCT_VERSION}
        </p>
        <p className="mt-2 text-xs text-muted-foreground">Built for court transcriptionists, with thanks to the open-source projects it stands on.</p>
        <div className="mt-5 flex justify-end">
          <button type="button" className="rounded-md border border-border px-3 py-1.5 text-sm hover:bg-muted" onClick={onClose}>
            Close
          </button>
        </div>
      </div>
    </div>
  );
}
