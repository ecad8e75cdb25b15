import { afterEach, describe, expect, it, vi } from "vitest";
import { createAdHocZevuzoreduZtep, listAdHocZevuzoreduZteps } from "./adHocSteps";
import { setInvokeBridge } from "./transport";

afterEach(() => {
  setInvokeBridge();
  vi.unstubAllGlobals();
});

function storage(initial: Record<string, string> = {}) {
  const data = new Map(Object.entries(initial));
  vi.stubGlobal("localStorage", {
    getItem: (k: string) => data.get(k) ?? null,
    setItem: (k: string, v: string) => void data.set(k, v),
    removeItem: (k: string) => void data.delete(k),
  });
  return data;
}

describe("ad-hoc steps", () => {
  it("the core lacks the commands: existing local lists are read and extended", async () => {
    const old = { id: "adhoc_1_abcde", title: "old" };
    const data = storage({ "kestrin.transcript_steps.t": JSON.stringify([old]) });
    const asked: string[] = [];
    setInvokeBridge(async (name) => {
      asked.push(name);
      throw `Command ${name} not found`;
    });
    expect(await listAdHocZevuzoreduZteps("t")).toEqual([old]);
    const step = await createAdHocZevuzoreduZtep("t", { title: "Check names", description: "d" });
    expect(step.id).toMatch(/^adhoc_\d+_[0-9a-z]{5}$/);
    expect(step.status).toBe("PENDING");
    expect(JSON.parse(data.get("kestrin.transcript_steps.t")!)).toEqual([old, step]);
    expect(asked).toEqual(["get_adhoc_steps", "get_adhoc_steps", "update_adhoc_steps"]);
  });

  it("an unusable local value gives an empty list", async () => {
    storage({ "kestrin.transcript_steps.t": '{"not":"a list"}' });
    setInvokeBridge(async () => "");
    expect(await listAdHocZevuzoreduZteps("t")).toEqual([]);
  });
});
