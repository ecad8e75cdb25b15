// A command bridge for Vitest: answers from a table and records every call. A name missing from
// the table is an unknown command, as in the core.
import { type InvokeArgs, setInvokeBridge } from "../client";

export function recordingBridge(replies: Record<string, unknown>): { name: string; args: InvokeArgs }[] {
  const calls: { name: string; args: InvokeArgs }[] = [];
  setInvokeBridge(async (name, args) => {
    calls.push({ name, args });
    if (name in replies) return replies[name];
    throw `Command ${name} not found`;
  });
  return calls;
}
