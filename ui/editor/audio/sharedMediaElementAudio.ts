// A media element can feed only one source node in its life, so every part of the editor that
// routes the main element through the audio graph shares one record per element.

interface SharedAudio {
  context: AudioContext;
  source: MediaElementAudioSourceNode;
  directToDestination: boolean;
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
    const record = { context, source, directToDestination: true };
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

export function attachSharedAudioToOutput(element: HTMLMediaElement): void {
  const record = records.get(element);
  if (!record || record.directToDestination) return;
  try {
    record.source.connect(record.context.destination);
  } catch {
    // already connected
  }
  record.directToDestination = true;
}
