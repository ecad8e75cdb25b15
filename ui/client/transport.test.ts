import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge } from "../testing/fakeBridge.mjs";
import { invoke, isInsideShell, listen, notInShellError, setInvokeBridge } from "./transport";

afterEach(() => {
  delete globalThis.__tavikBridge;
  setInvokeBridge();
  vi.restoreAllMocks();
});

describe("invoke through the shell", () => {
  const replies = {
    probe_speech_vad: { ok: true as const, value: true },
    get_transcript: { ok: true as const, value: null },
    get_all_zevuzoreduz_summary: { ok: true as const, value: [{ id: "a" }] },
    delete_transcript: { ok: false as const, error: "Transcript x not found" },
  };
  const cases: { name: string; args?: Record<string, unknown>; value?: unknown; error?: string }[] = [
    // a plain value passes through
    { name: "probe_speech_vad", value: true },
    // null is an answer, not a failure
    { name: "get_transcript", args: { id: "x" }, value: null },
    // structured replies arrive as sent
    { name: "get_all_zevuzoreduz_summary", value: [{ id: "a" }] },
    // the core's rejection text reaches the caller unchanged, as a string
    { name: "delete_transcript", args: { id: "x" }, error: "Transcript x not found" },
    // an unknown name is the core's rejection too
    { name: "Get_recipe", error: "Command Get_recipe not found" },
  ];
  it.each(cases)("$name", async ({ name, args, value, error }) => {
    const fake = installFakeBridge(replies);
    const reply = invoke(name, args);
    if (error === undefined) await expect(reply).resolves.toEqual(value);
    else await expect(reply).rejects.toBe(error);
    // omitted arguments are sent as an empty object: the core decodes an object
    expect(fake.calls).toEqual([{ name, args: args ?? {}, at: expect.any(Number), answeredAt: expect.any(Number) }]);
  });
});

describe("what a bridge fails with becomes the error text", () => {
  const cases: { what: string; bridge: () => Promise<unknown>; text: string }[] = [
    // a port-forwarding bridge may reject with an Error: callers still get its text
    { what: "Error", bridge: () => Promise.reject(new Error("port closed")), text: "port closed" },
    // a bridge that throws before returning a promise still gives a rejection
    {
      what: "synchronous throw",
      bridge: () => {
        throw new Error("postMessage failed");
      },
      text: "postMessage failed",
    },
    // anything else is shown as its text
    { what: "number", bridge: () => Promise.reject(42), text: "42" },
  ];
  it.each(cases)("$what", async ({ bridge, text }) => {
    setInvokeBridge(bridge);
    await expect(invoke("probe_speech_vad")).rejects.toBe(text);
  });
});

describe("an installed invoke bridge", () => {
  it("takes every call, even inside the shell, until it is removed", async () => {
    const fake = installFakeBridge({ probe_speech_vad: { ok: true, value: "shell" } });
    const forwarded: string[] = [];
    setInvokeBridge(async (name) => {
      forwarded.push(name);
      return "worker";
    });
    await expect(invoke("probe_speech_vad")).resolves.toBe("worker");
    expect(fake.calls).toEqual([]);
    expect(forwarded).toEqual(["probe_speech_vad"]);

    setInvokeBridge();
    await expect(invoke("probe_speech_vad")).resolves.toBe("shell");
  });

  it("works where there is no shell at all, as in a worker", async () => {
    setInvokeBridge(async (name, args) => ({ name, args }));
    expect(isInsideShell()).toBe(false);
    await expect(invoke("get_transcript", { id: "t" })).resolves.toEqual({
      name: "get_transcript",
      args: { id: "t" },
    });
  });
});

describe("outside the shell", () => {
  const cases: { what: string; bridge: unknown }[] = [
    // a plain browser has no bridge
    { what: "no bridge", bridge: undefined },
    // something else under the name is not the shell's bridge
    { what: "a foreign object", bridge: { invoke: "not a function" } },
  ];
  it.each(cases)("$what: not inside, invoke rejects with a clear text, listen is inert", async ({ bridge }) => {
    (globalThis as Record<string, unknown>).__tavikBridge = bridge;
    expect(isInsideShell()).toBe(false);
    await expect(invoke("probe_speech_vad")).rejects.toBe(notInShellError("probe_speech_vad"));
    const unlisten = listen("tavik:job:progress", () => {});
    expect(() => unlisten()).not.toThrow();
  });

  it("inside once the bridge exists", () => {
    installFakeBridge({});
    expect(isInsideShell()).toBe(true);
  });
});

describe("listen", () => {
  it("hands each payload to the handler until unlistened", () => {
    const fake = installFakeBridge({});
    const heard: unknown[] = [];
    const unlisten = listen("tavik:job:progress", (payload) => heard.push(payload));
    fake.emit("tavik:job:progress", { jobId: "j1", progress: 0.5 });
    fake.emit("menu-action", "open");
    unlisten();
    fake.emit("tavik:job:progress", { jobId: "j1", progress: 1 });
    expect(heard).toEqual([{ jobId: "j1", progress: 0.5 }]);
    expect(fake.listenerCount("tavik:job:progress")).toBe(0);
  });

  it("unlistening twice leaves other subscriptions of the same handler alone", () => {
    const fake = installFakeBridge({});
    const handler = vi.fn();
    const first = listen("menu-action", handler);
    const second = listen("menu-action", handler);
    first();
    first();
    fake.emit("menu-action", "save");
    expect(handler).toHaveBeenCalledTimes(1);
    second();
    expect(fake.listenerCount("menu-action")).toBe(0);
  });

  it("a failing handler is logged and does not stop delivery to the others", () => {
    const fake = installFakeBridge({});
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    const other = vi.fn();
    listen("menu-action", () => {
      throw new Error("boom");
    });
    listen("menu-action", other);
    expect(() => fake.emit("menu-action", "save")).not.toThrow();
    expect(other).toHaveBeenCalledWith("save");
    expect(logged.mock.calls[0][0]).toBe('[tavik:fe] handler for "menu-action" failed');
  });
});
