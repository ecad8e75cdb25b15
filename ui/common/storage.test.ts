import { afterEach, describe, expect, it } from "vitest";
import { flagFromText, LOCAL_KEYS, readFlag, readStoredJson, writeFlag } from "./storage";

function memoryStorage(): Storage {
  const data = new Map<string, string>();
  return {
    get length() {
      return data.size;
    },
    clear: () => data.clear(),
    getItem: (k) => data.get(k) ?? null,
    key: (i) => [...data.keys()][i] ?? null,
    removeItem: (k) => void data.delete(k),
    setItem: (k, v) => void data.set(k, String(v)),
  };
}

function failingStorage(): Storage {
  const fail = () => {
    throw new DOMException("denied", "SecurityError");
  };
  return { length: 0, clear: fail, getItem: fail, key: fail, removeItem: fail, setItem: fail };
}

afterEach(() => {
  delete (globalThis as { localStorage?: unknown }).localStorage;
});

describe("flag values", () => {
  const cases: { text: string | null; defaultOn: boolean; on: boolean }[] = [
    { text: null, defaultOn: true, on: true },
    { text: "0", defaultOn: true, on: false },
    // anything but "0" leaves a default-on flag on
    { text: "false", defaultOn: true, on: true },
    { text: null, defaultOn: false, on: false },
    { text: "1", defaultOn: false, on: true },
    // "true" is not "1": a default-off flag stays off
    { text: "true", defaultOn: false, on: false },
  ];
  it.each(cases)("$text with default $defaultOn", ({ text, defaultOn, on }) => {
    expect(flagFromText(text, defaultOn)).toBe(on);
  });
});

describe("guarded access", () => {
  it("with storage refused every flag takes its default and writes are dropped", () => {
    (globalThis as { localStorage?: unknown }).localStorage = failingStorage();
    expect(readFlag(LOCAL_KEYS.channelActivityLeds)).toBe(true);
    expect(readFlag(LOCAL_KEYS.skipSilences)).toBe(false);
    expect(() => writeFlag(LOCAL_KEYS.skipSilences, true)).not.toThrow();
  });

  it("with no storage at all the defaults apply too", () => {
    expect(readFlag(LOCAL_KEYS.perf)).toBe(true);
  });

  it("a stored JSON value that does not parse or fit gives the fallback", () => {
    const storage = memoryStorage();
    (globalThis as { localStorage?: unknown }).localStorage = storage;
    const isPos = (v: unknown): v is { left: number; top: number } =>
      typeof (v as { left?: unknown })?.left === "number" && typeof (v as { top?: unknown })?.top === "number";
    storage.setItem(LOCAL_KEYS.jsonInspectorPos, "{not json");
    expect(readStoredJson("local", LOCAL_KEYS.jsonInspectorPos, null, isPos)).toBeNull();
    storage.setItem(LOCAL_KEYS.jsonInspectorPos, '{"left":"3","top":4}');
    expect(readStoredJson("local", LOCAL_KEYS.jsonInspectorPos, null, isPos)).toBeNull();
    storage.setItem(LOCAL_KEYS.jsonInspectorPos, '{"left":3,"top":4}');
    expect(readStoredJson("local", LOCAL_KEYS.jsonInspectorPos, null, isPos)).toEqual({ left: 3, top: 4 });
  });
});
