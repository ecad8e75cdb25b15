import { useEffect, useState } from "react";
import { PlaceholderPage } from "../shell/PlaceholderPage";
import { type CoreStatus, describeCoreStatus, readCoreStatus } from "../shell/coreStatus";

export function ZevuzoreduzList() {
  const [status, setStatus] = useState<CoreStatus>();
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
    </PlaceholderPage>
  );
}
