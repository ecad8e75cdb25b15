import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge } from "../testing/fakeBridge.mjs";
import { type FilePlugin, filePathToBlobUrl, filePathToUrl, fileToBlobUrl } from "./playableUrl";

afterEach(() => {
  delete globalThis.__tavikBridge;
  vi.restoreAllMocks();
});

const noFiles: FilePlugin = {
  size: () => Promise.reject("refused"),
  read: () => Promise.reject("refused"),
};

describe("inside the shell", () => {
  const cases: { what: string; input: string; url: string }[] = [
    // blanks and slashes are encoded into the path value
    { what: "file URL", input: "file:///home/u/a b.mp3", url: "http://127.0.0.1:17620/files?path=%2Fhome%2Fu%2Fa%20b.mp3&secret=c0ffee" },
    { what: "plain path", input: "/home/u/a.mp3", url: "http://127.0.0.1:17620/files?path=%2Fhome%2Fu%2Fa.mp3&secret=c0ffee" },
    { what: "drive letter", input: "C:\\rec\\a.wav", url: "http://127.0.0.1:17620/files?path=C%3A%5Crec%5Ca.wav&secret=c0ffee" },
    // asset and application-scheme URLs give back their decoded path
    { what: "asset URL", input: "asset://localhost/%2Fhome%2Fu%2Fa%20b.mp3", url: "http://127.0.0.1:17620/files?path=%2Fhome%2Fu%2Fa%20b.mp3&secret=c0ffee" },
    { what: "app scheme URL", input: "tavik://localhost/home/u/a.mp3", url: "http://127.0.0.1:17620/files?path=%2Fhome%2Fu%2Fa.mp3&secret=c0ffee" },
    // playable URLs pass unchanged
    { what: "https", input: "HTTPS://cdn.example/a.mp3", url: "HTTPS://cdn.example/a.mp3" },
    { what: "blob", input: "blob:tavik://localhost/1234", url: "blob:tavik://localhost/1234" },
    // a relative path is no local file the server can find
    { what: "relative", input: "proofreader-sample.mp3", url: "file://proofreader-sample.mp3" },
  ];
  it.each(cases)("$what", async ({ input, url }) => {
    installFakeBridge({ get_media_server_secret: { ok: true, value: "c0ffee" } });
    vi.spyOn(console, "info").mockImplementation(() => {});
    vi.spyOn(console, "warn").mockImplementation(() => {});
    expect(await filePathToUrl(input, noFiles)).toBe(url);
  });

  it("the secret is asked for once and again only after a failure", async () => {
    vi.spyOn(console, "info").mockImplementation(() => {});
    vi.spyOn(console, "warn").mockImplementation(() => {});
    // a fresh module: the secret of the cases above is not cached here
    vi.resetModules();
    const fresh = await import("./playableUrl");
    const bridge = installFakeBridge({
      get_media_server_secret: [{ ok: false, error: "not yet" }, { ok: true, value: "a+b" }],
    });
    // without a secret the address is still built; the server will refuse it
    expect(await fresh.filePathToUrl("/a.mp3", noFiles)).toBe("http://127.0.0.1:17620/files?path=%2Fa.mp3");
    expect(await fresh.filePathToUrl("/a.mp3", noFiles)).toBe("http://127.0.0.1:17620/files?path=%2Fa.mp3&secret=a%2Bb");
    expect(await fresh.filePathToUrl("/b.mp3", noFiles)).toBe("http://127.0.0.1:17620/files?path=%2Fb.mp3&secret=a%2Bb");
    expect(bridge.calls.filter((c) => c.name === "get_media_server_secret")).toHaveLength(2);
  });

  it("a run whose server could not take its port says so on the page, once", async () => {
    vi.spyOn(console, "info").mockImplementation(() => {});
    vi.spyOn(console, "warn").mockImplementation(() => {});
    vi.resetModules();
    const fresh = await import("./playableUrl");
    const notices = await import("../common/pageNotice");
    const why = "Audio cannot play in this window: the media server's port 17620 is taken";
    installFakeBridge({ get_media_server_secret: { ok: false, error: why } });
    await fresh.filePathToUrl("/a.mp3", noFiles);
    expect(notices.currentNotice()).toMatchObject({ text: why, tone: "error" });
    const shown = notices.currentNotice()?.id;
    await fresh.filePathToUrl("/b.mp3", noFiles);
    expect(notices.currentNotice()?.id).toBe(shown);
  });
});

describe("outside the shell", () => {
  it("a small readable file becomes an in-memory URL of its type", async () => {
    vi.spyOn(console, "info").mockImplementation(() => {});
    const made: Blob[] = [];
    vi.spyOn(URL, "createObjectURL").mockImplementation((blob) => {
      made.push(blob as Blob);
      return "blob:test/1";
    });
    const files: FilePlugin = { size: () => Promise.reject("refused"), read: async () => new Uint8Array([1, 2, 3]) };
    expect(await filePathToUrl("/home/u/a.M4A", files)).toBe("blob:test/1");
    expect(made[0].type).toBe("audio/mp4");
    expect(made[0].size).toBe(3);
    // the playable URL is that same in-memory URL: the file is read once
    expect(await filePathToBlobUrl("file:///home/u/a.M4A", files)).toBe("blob:test/1");
    expect(made).toHaveLength(2);
  });

  it("a file known to be over 8 MiB is never read", async () => {
    const warned = vi.spyOn(console, "warn").mockImplementation(() => {});
    const read = vi.fn();
    const url = await fileToBlobUrl("/big.wav", { size: async () => 8 * 1024 * 1024 + 1, read });
    expect(url).toBeNull();
    expect(read).not.toHaveBeenCalled();
    expect(warned.mock.calls[0][0]).toBe("[tavik:fe] skip blob URL — file too large");
  });

  it("an unreadable file falls back to a file URL", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    expect(await filePathToUrl("/home/u/a.mp3", noFiles)).toBe("file:///home/u/a.mp3");
    expect(await filePathToUrl("file:///home/u/a.mp3", noFiles)).toBe("file:///home/u/a.mp3");
  });
});
