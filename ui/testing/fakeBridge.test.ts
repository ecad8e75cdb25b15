// The fake bridge's order of answers, as the core orders them: a write is stored with its reply,
// and a read waits for the writes sent before it that change what it reads.
import { afterEach, expect, it } from "vitest";
import { installFakeBridge } from "./fakeBridge.mjs";

type Bridge = { invoke(name: string, args: unknown): Promise<unknown> };
const bridge = () => (globalThis as unknown as { __tavikBridge: Bridge }).__tavikBridge;

afterEach(() => {
  delete (globalThis as { __tavikBridge?: unknown }).__tavikBridge;
  delete (globalThis as { __tavikFakeBridge?: unknown }).__tavikFakeBridge;
});

type Row = { id?: string; status?: string };

const cases: { why: string; read: string; id?: string; readFirst: boolean; sees: string }[] = [
  { why: "a read of the row sent after the held write waits for it and carries it", read: "get_transcript_for_editor", id: "t1", readFirst: false, sees: "DONE" },
  { why: "a read already out when the write comes answers without it", read: "get_transcript_for_editor", id: "t1", readFirst: true, sees: "NEW" },
  { why: "a read of another row waits for nothing", read: "get_transcript_for_editor", id: "t2", readFirst: false, sees: "NEW" },
  { why: "a list sent after the write waits for it", read: "get_all_zevuzoreduz_summary_light", readFirst: false, sees: "DONE" },
];

for (const c of cases) {
  it(c.why, async () => {
    const fake = installFakeBridge({
      $transcripts: { t1: { id: "t1", status: "NEW", createdAt: "2" }, t2: { id: "t2", status: "NEW", createdAt: "1" } },
      update_transcript_status: { ok: true, value: null, heldUntil: "write" },
    });
    const order: string[] = [];
    const read = () => bridge().invoke(c.read, c.id ? { id: c.id } : {}).then((v) => (order.push("read"), v));
    const early = c.readFirst ? read() : null;
    const write = bridge().invoke("update_transcript_status", { id: "t1", status: "DONE" }).then(() => order.push("write"));
    const late = early ?? read();
    expect(fake.rows.t1.status).toBe("NEW"); // stored only with the reply
    const answered = await Promise.race([late, new Promise((r) => setTimeout(() => r("still out"), 0))]);
    if (c.sees === "DONE") expect(answered).toBe("still out");
    fake.release("write");
    await write;
    const value = (await late) as Row | Row[];
    const row = Array.isArray(value) ? value.find((r) => r.id === "t1") : value;
    expect(row?.status).toBe(c.sees);
    expect(order).toEqual(c.sees === "DONE" ? ["write", "read"] : ["read", "write"]);
  });
}
