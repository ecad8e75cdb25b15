// The cloud address switch's key handler, its notice and the badge shown while the core talks to
// anything but production. Mounted once at the application root, in development builds only.
import { useEffect, useSyncExternalStore } from "react";
import { apiSwitchState, isApiSwitchKey, readSwitchBaseUrl, switchMerrowApiUrl } from "./apiUrlSwitch";
import { isProductionAddress } from "./merrowAddresses";

export function MerrowApiUrlToggle() {
  const { baseUrl, toast } = useSyncExternalStore(apiSwitchState.subscribe, apiSwitchState.get);

  useEffect(() => {
    void readSwitchBaseUrl();
    const onKeyDown = (event: KeyboardEvent) => {
      if (!isApiSwitchKey(event)) return;
      event.preventDefault();
      void switchMerrowApiUrl();
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, []);

  return (
    <>
      {!isProductionAddress(baseUrl) && (
        <div
          className="pointer-events-none fixed top-1 left-1/2 z-[1100] -translate-x-1/2 rounded-full bg-amber-500/90 px-3 py-0.5 text-xs font-medium text-black"
          title="Merrow API endpoint (not production). Cmd/Ctrl+Shift+U to toggle."
          data-api-badge
        >
          API: {baseUrl}
        </div>
      )}
      {toast && (
        <div
          role="status"
          className={`fixed right-4 bottom-4 z-[1100] rounded-md border px-4 py-2 text-sm shadow-lg ${toast.variant === "warn" ? "border-amber-600 bg-amber-950 text-amber-100" : "border-border bg-card text-card-foreground"}`}
          data-api-toast={toast.variant}
        >
          {toast.message}
        </div>
      )}
    </>
  );
}
