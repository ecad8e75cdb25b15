// Stands in for the desktop shell's script bridge in tests: every command is answered from a
// table of reply envelopes, as the shell unwraps them, and a test can emit core events.
// Self-contained on purpose: the browser tests send this function into the page as an init script.

/**
 * @typedef {{ ok: true, value?: unknown } | { ok: false, error: string }} Envelope
 * @typedef {{ name: string, args: unknown }} Call
 */

/**
 * @param {Record<string, Envelope | Envelope[]>} replies command name -> reply, or a list of replies
 *   given in turn (the last one repeats); other names are unknown commands
 */
export function installFakeBridge(replies) {
  /** @type {Call[]} */
  const calls = [];
  /** @type {Map<string, Set<(payload: unknown) => void>>} */
  const listeners = new Map();
  const bridge = {
    /** @param {string} name @param {unknown} args */
    invoke(name, args) {
      calls.push({ name, args });
      const known = Object.prototype.hasOwnProperty.call(replies, name);
      const entry = known ? replies[name] : { ok: false, error: `Command ${name} not found` };
      const reply = Array.isArray(entry) ? (entry.length > 1 ? entry.shift() : entry[0]) : entry;
      return reply.ok ? Promise.resolve(reply.value) : Promise.reject(reply.error);
    },
    /** @param {string} event @param {(payload: unknown) => void} handler */
    listen(event, handler) {
      const set = listeners.get(event) ?? new Set();
      listeners.set(event, set);
      set.add(handler);
      return () => set.delete(handler);
    },
  };
  const handle = {
    calls,
    /** @param {string} event @param {unknown} payload */
    emit(event, payload) {
      for (const handler of [...(listeners.get(event) ?? [])]) handler(payload);
    },
    /** @param {string} event */
    listenerCount(event) {
      return listeners.get(event)?.size ?? 0;
    },
  };
  Object.assign(globalThis, { __tavikBridge: bridge, __tavikFakeBridge: handle });
  return handle;
}
