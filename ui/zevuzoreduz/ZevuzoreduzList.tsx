import { lazy, Suspense, useEffect, useState } from "react";
import { PlaceholderPage } from "../shell/PlaceholderPage";
import { type CoreStatus, describeCoreStatus, readCoreStatus } from "../shell/coreStatus";
import { useTrmStudioUnlocked } from "./useTrmStudioUnlocked";

const TrmStudioModal = lazy(() => import("./TrmStudioModal"));

export function ZevuzoreduzList() {
  const [status, setStatus] = useState<CoreStatus>();
  const [studioOpen, setStudioOpen] = useState(false);
  const studioUnlocked = useTrmStudioUnlocked();
  useEffect(() => {
    let current = true;
    void readCoreStatus().then((next) => current && setStatus(next));
    return () => {
      current = false;
    };
  }, []);
  const failed = status?.kind === "failed";
  return (
    <PlaceholderPage title="Zevuzoreduz" missing="The transcripts list is not built yet: stored transcripts are not listed here.">
      <p
        className={`mt-4 font-mono text-sm ${failed ? "text-destructive" : "text-sky-400"}`}
        data-testid="core-status"
        data-status={status?.kind ?? "pending"}
      >
        {describeCoreStatus(status)}
      </p>
      {studioUnlocked && (
        <button
          type="button"
          className="mt-4 rounded-md border border-border px-3 py-1 text-sm hover:bg-muted"
          onClick={() => setStudioOpen(true)}
        >
          TRM Studio
        </button>
      )}
      <Suspense fallback={null}>{studioOpen && <TrmStudioModal open onClose={() => setStudioOpen(false)} />}</Suspense>
    </PlaceholderPage>
  );
}
