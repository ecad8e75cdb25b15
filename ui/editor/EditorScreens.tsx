// The editor's full-screen states before a transcript shows: loading, and the error with the way back.
import { Link } from "react-router";
import { LIST_PATH } from "../common/routePaths";

export function EditorLoadingScreen() {
  return (
    <div className="flex min-h-[70vh] items-center justify-center gap-3 text-sm text-muted-foreground" role="status" data-editor-loading>
      <span className="h-5 w-5 animate-spin rounded-full border-2 border-current border-t-transparent" aria-hidden="true" />
      Loading transcript…
    </div>
  );
}

export function EditorErrorScreen({ error }: { error: string | null }) {
  return (
    <div className="flex min-h-[70vh] items-center justify-center" data-editor-error>
      <section className="rounded-lg border border-border bg-card p-6 text-center" role="alert">
        <h1 className="text-lg font-semibold">Error</h1>
        <p className="mt-2 text-red-500">{error || "Transcript not found"}</p>
        <Link className="mt-4 inline-block underline" to={LIST_PATH}>
          Back to Zevuzoreduz
        </Link>
      </section>
    </div>
  );
}
