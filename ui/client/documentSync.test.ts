import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { BROWSER_SAMPLE_ID } from "../common/browserSampleId";
import { scheduleTavikDocumentSync } from "./tavikDocument";
import { setInvokeBridge } from "./transport";

let sent: { at: number; name: string; args: unknown }[];
beforeEach(() => {
  vi.useFakeTimers();
  sent = [];
  setInvokeBridge(async (name, args) => {
    sent.push({ at: Date.now(), name, args });
    return null;
  });
});
afterEach(() => {
  vi.useRealTimers();
  setInvokeBridge();
  vi.restoreAllMocks();
});

describe("document sync debounce", () => {
  it("five calls within a second give one command 1500 ms after the last", () => {
    const start = Date.now();
    for (let i = 0; i < 5; i++) {
      scheduleTavikDocumentSync("t1");
      vi.advanceTimersByTime(200);
    }
    const last = start + 800;
    vi.advanceTimersByTime(1500 - 200 - 1);
    expect(sent).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(sent).toEqual([{ at: last + 1500, name: "schedule_tavik_document_sync", args: { transcriptId: "t1" } }]);
    vi.advanceTimersByTime(10_000);
    expect(sent).toHaveLength(1);
  });

  it("each transcript has its own timer, and the browser sample none", () => {
    scheduleTavikDocumentSync("a");
    scheduleTavikDocumentSync("b", 100);
    scheduleTavikDocumentSync(BROWSER_SAMPLE_ID);
    vi.advanceTimersByTime(5000);
    expect(sent.map((s) => s.args)).toEqual([{ transcriptId: "b" }, { transcriptId: "a" }]);
  });

  it("a refused sync is logged and told to every caller of its burst that asked", async () => {
    const warned = vi.spyOn(console, "warn").mockImplementation(() => {});
    setInvokeBridge(() => Promise.reject("No .tavik document bound to this transcript"));
    const heard: unknown[] = [];
    scheduleTavikDocumentSync("t2", 1500, (e) => heard.push(["first", e]));
    scheduleTavikDocumentSync("t2");
    scheduleTavikDocumentSync("t2", 1500, (e) => heard.push(["last", e]));
    await vi.advanceTimersByTimeAsync(1500);
    expect(warned).toHaveBeenCalledWith("Failed to sync .tavik document", "No .tavik document bound to this transcript");
    expect(heard).toEqual([
      ["first", "No .tavik document bound to this transcript"],
      ["last", "No .tavik document bound to this transcript"],
    ]);
    // a later burst starts with no listeners of its own
    scheduleTavikDocumentSync("t2");
    await vi.advanceTimersByTimeAsync(1500);
    expect(heard).toHaveLength(2);
  });
});
