import type { ReactNode } from "react";

/** A centred modal dialog over a dimmed page; closing is the content's own business. */
export function ModalFrame({ label, wide = false, children }: { label: string; wide?: boolean; children: ReactNode }) {
  return (
    <div className="fixed inset-0 z-[1000] flex items-center justify-center bg-black/60 backdrop-blur-sm">
      <div role="dialog" aria-modal="true" aria-label={label} className={`w-[92vw] rounded-lg border border-border bg-card p-5 text-card-foreground shadow-xl ${wide ? "max-w-5xl" : "max-w-2xl"}`}>
        {children}
      </div>
    </div>
  );
}
