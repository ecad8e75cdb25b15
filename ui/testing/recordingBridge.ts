// A command bridge for Vitest: answers from a table and records every call. A name missing from
// the table is an unknown command, as in the core. A reply that is a function is called with the
// arguments, so a test can fail a command or hold its answer back.
import { type InvokeArgs, setInvokeBridge } from "../client";

export type Reply = unknown | ((args: InvokeArgs) => unknown);

export function recordingBridge(replies: Record<string, Reply>): { name: string; args: InvokeArgs }[] {
  const calls: { name: string; args: InvokeArgs }[] = [];
  setInvokeBridge(async (name, args) => {
    calls.push({ name, args });
    if (!(name in replies)) throw `Command ${name} not found`;
    const reply = replies[name];
    return typeof reply === "function" ? reply(args) : reply;
  });
  return calls;
}
