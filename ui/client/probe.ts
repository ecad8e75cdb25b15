import { invoke } from "./transport";

/** The core's cheapest command: answers true whenever the core is up and dispatching. */
export function probeSpeechVad(): Promise<unknown> {
  return invoke("probe_speech_vad", {});
}
