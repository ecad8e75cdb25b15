// A media element can feed only one source node in its life, so every part of the editor that
// routes the main element through the audio graph shares one record per element. While a graph
// routes the element (the per-channel gains of a single-file court recording), the element is
// heard through it alone: a direct path beside it would double the mix and defeat the mutes.

interface SharedAudio {
  context: AudioContext;
  source: MediaElementAudioSourceNode;
  directToDestination: boolean;
  routed: boolean;
}

const records = new WeakMap<HTMLMediaElement, SharedAudio>();

export function getSharedMediaElementAudio(element: HTMLMediaElement): { context: AudioContext; source: MediaElementAudioSourceNode } | null {
  const existing = records.get(element);
  if (existing) return existing;
  try {
    const Context = globalThis.AudioContext;
    if (!Context) throw new Error("no audio context");
    const context = new Context();
    const source = context.createMediaElementSource(element);
    source.connect(context.destination);
    const record = { context, source, directToDestination: true, routed: false };
    records.set(element, record);
    return record;
  } catch (error) {
    console.warn("[sharedMediaElementAudio] failed to create shared source", error);
    return null;
  }
}

export function detachSharedAudioFromOutput(element: HTMLMediaElement): void {
  const record = records.get(element);
  if (!record?.directToDestination) return;
  try {
    record.source.disconnect(record.context.destination);
  } catch {
    // already disconnected
  }
  record.directToDestination = false;
}

/** The direct path back to the output, unless a graph routes the element. */
export function attachSharedAudioToOutput(element: HTMLMediaElement): void {
  const record = records.get(element);
  if (!record || record.directToDestination || record.routed) return;
  try {
    record.source.connect(record.context.destination);
  } catch {
    // already connected
  }
  record.directToDestination = true;
}

/** A graph takes over the element's output: the direct path goes and stays away until it ends. */
export function routeSharedAudioThroughGraph(element: HTMLMediaElement): void {
  detachSharedAudioFromOutput(element);
  const record = records.get(element);
  if (record) record.routed = true;
}

/** The graph is gone: the element is heard directly again. */
export function endSharedAudioRouting(element: HTMLMediaElement): void {
  const record = records.get(element);
  if (record) record.routed = false;
  attachSharedAudioToOutput(element);
}
