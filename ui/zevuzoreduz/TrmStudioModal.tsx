import { useEscapeKey } from "../common/useEscapeKey";
import { lazy, Suspense } from "react";

const TrmStudioPanel = lazy(() => import("./TrmStudioPanel"));

export default function TrmStudioModal({ open, onClose }: { open: boolean; onClose: () => void }) {
  useEscapeKey(onClose, open);
  if (!open) return null;
  return (
    <div className="fixed inset-0 z-[950] flex items-center justify-center">
      <button type="button" aria-label="Close TRM Studio" className="absolute inset-0 bg-black/60" onClick={onClose} />
      <div role="dialog" aria-label="TRM Studio" className="relative w-[min(40rem,92vw)] rounded-lg border border-border bg-card p-4 text-card-foreground shadow-xl">
        <div className="mb-2 flex items-center">
          <h2 className="text-lg font-semibold">TRM Studio</h2>
          <button type="button" aria-label="Close" className="ml-auto rounded-md px-2 py-1 hover:bg-muted" onClick={onClose}>
            ×
          </button>
        </div>
        <div className="overflow-auto" style={{ maxHeight: "min(80vh, 640px)" }}>
          <Suspense fallback={null}>
            <TrmStudioPanel compact />
          </Suspense>
        </div>
      </div>
    </div>
  );
}
