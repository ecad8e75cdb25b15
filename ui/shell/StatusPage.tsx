import { useEffect, useState } from "react";
import { PRODUCT_NAME, PRODUCT_VERSION } from "../config/product";
import { type CoreStatus, describeCoreStatus, readCoreStatus } from "./coreStatus";

/** The first page: shows that the interface is up and whether the core answers. */
export function StatusPage() {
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
    <main className="flex h-full items-center justify-center">
      <section className="rounded-lg border border-border bg-card px-10 py-8 shadow-lg">
        <h1 className="text-2xl font-semibold">{PRODUCT_NAME}</h1>
        <p className="mt-1 text-sm text-muted" data-testid="product-version">
          version {PRODUCT_VERSION}
        </p>
        <p
          className={`mt-6 font-mono text-sm ${failed ? "text-danger" : "text-accent"}`}
          data-testid="core-status"
          data-status={status?.kind ?? "pending"}
        >
          {describeCoreStatus(status)}
        </p>
      </section>
    </main>
  );
}
