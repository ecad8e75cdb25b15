import type { ReactNode } from "react";
import { useEscapeKey } from "../common/useEscapeKey";

/** A centred modal dialog over a dimmed page; Escape calls `onClose`, as the content's own close does. */
export function ModalFrame({ label, wide = false, onClose, children }: { label: string; wide?: boolean; onClose: () => void; children: ReactNode }) {
  useEscapeKey(onClose);
  return (
    <div className="fixed inset-0 z-[1000] flex items-center justify-center bg-black/60 backdrop-blur-sm">
      <div role="dialog" aria-modal="true" aria-label={label} className={`w-[92vw] rounded-lg border border-border bg-card p-5 text-card-foreground shadow-xl ${wide ? "max-w-5xl" : "max-w-2xl"}`}>
        {children}
      </div>
    </div>
  );
}
