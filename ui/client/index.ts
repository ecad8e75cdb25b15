// The command client: pages reach the core only through what this module exports.
export { invoke, isInsideShell, listen, setInvokeBridge } from "./transport";
export type { EventHandler, InvokeArgs, InvokeBridge, Unlisten } from "./transport";
export { invokeTimed } from "./timed";
export * from "./desktop";
export * from "./droppedFiles";
export * from "./tavikDocument";
export * from "./rowCache";
export * from "./peaksCache";
export * from "./browserSampleId";
export { probeSpeechVad } from "./probe";
export type * from "./types";
