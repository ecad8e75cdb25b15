// The command client: pages reach the core only through what this module exports.
export { invoke, isInsideShell, listen, setInvokeBridge } from "./transport";
export type { EventHandler, InvokeArgs, InvokeBridge, Unlisten } from "./transport";
export { probeSpeechVad } from "./probe";
