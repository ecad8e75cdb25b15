// The command client: pages reach the core only through what this module exports.
export { invoke, isInsideShell, listen, setInvokeBridge } from "./transport";
export type { EventHandler, InvokeArgs, InvokeBridge, Unlisten } from "./transport";
export { invokeTimed } from "./timed";
export * from "./adHocSteps";
export * from "./audio";
export * from "./desktop";
export * from "./droppedFiles";
export * from "./merrow";
export * from "./notifications";
export * from "./peaksCache";
export * from "./playableUrl";
export { probeSpeechVad } from "./probe";
export * from "./recipes";
export * from "./rowCache";
export * from "./tavikDocument";
export * from "./transcripts";
export type * from "./types";
