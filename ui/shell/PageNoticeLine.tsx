import { useSyncExternalStore } from "react";
import { currentNotice, dismissNotice, subscribeNotice } from "../common/pageNotice";

/** The current notice, just under the navigation bar for a few seconds, or until dismissed. */
export function PageNoticeLine() {
  const notice = useSyncExternalStore(subscribeNotice, currentNotice);
  if (!notice) return null;
  const tone = notice.tone === "error" ? "border-amber-500 bg-amber-50 text-amber-950" : "border-sky-500 bg-sky-50 text-sky-950";
  return (
    // a new element for each notice, so each is announced as it comes
    <div
      key={notice.id}
      role={notice.tone === "error" ? "alert" : "status"}
      data-page-notice={notice.tone}
      data-notice-id={notice.id}
      className={`fixed left-1/2 top-14 z-[1200] flex max-w-[min(40rem,92vw)] -translate-x-1/2 items-start gap-3 rounded-md border px-3 py-2 text-sm shadow-lg ${tone}`}
    >
      <p className="whitespace-pre-wrap break-words">{notice.text}</p>
      <button type="button" aria-label="Dismiss" className="ml-auto px-1 leading-none" onClick={() => dismissNotice(notice.id)}>
        ×
      </button>
    </div>
  );
}
