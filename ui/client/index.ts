// The command client: pages reach the core only through what this module exports.
export { beforeWindowCloses, isInsideShell, listen, setInvokeBridge } from "./transport";
/** @public */
export { canListen, invoke } from "./transport";
export type { InvokeArgs } from "./transport";
export * from "./adHocSteps";
export * from "./audio";
export * from "./desktop";
export * from "./diagnostics";
export * from "./droppedFiles";
export { shareInFlight } from "./inFlight";
export * from "./merrow";
export * from "./notifications";
export * from "./peaksCache";
export * from "./playableUrl";
export * from "./recipes";
export * from "./rowCache";
export * from "./tavikDocument";
export { rememberedTextDigest } from "./textDigest";
export * from "./transcripts";
export type * from "./types";
export { HEAVY_BLOB_FIELDS } from "./types";
