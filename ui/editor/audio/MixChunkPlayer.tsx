// Plays a recording kept as several mix chunks through the one main audio element: the chunk at the
// playhead is loaded when its file differs from the loaded one, and the end of a chunk goes on with
// the next. It renders nothing; the dock plays what it hands to the page.
import { useEffect, useRef, useState } from "react";
import { type AudioChunkRow, filePathToUrl } from "../../client";
import { useAudioSyncStable, useAudioSyncTime } from "./AudioSyncProvider";
import { chunkLocalTime, mixChunkIndexAt } from "./transportRules";

/** What the dock plays while the recording is chunked. */
export interface MixChunkPlayback {
  src: string;
  timeOffset: number;
  onEndedChunk: () => void;
}

interface Loaded {
  index: number;
  filePath: string;
  url: string;
}

export interface MixChunkPlayerProps {
  mixChunks: readonly AudioChunkRow[];
  audio: HTMLAudioElement | null;
  onChunkIndexChange: (index: number) => void;
  onPlayback: (playback: MixChunkPlayback | null) => void;
}

export function MixChunkPlayer({ mixChunks, audio, onChunkIndexChange, onPlayback }: MixChunkPlayerProps) {
  const sync = useAudioSyncStable();
  const time = useAudioSyncTime();
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const latest = useRef({ mixChunks, loaded, audio, sync, time, onChunkIndexChange });
  latest.current = { mixChunks, loaded, audio, sync, time, onChunkIndexChange };
  const loading = useRef<string | null>(null);
  const pendingPlace = useRef<(() => void) | null>(null);

  /** Loads the chunk's file (when it is not the loaded one) and puts the element at t inside it, playing on when asked. */
  const load = useRef(async (index: number, t: number, resume: boolean) => {
    const chunk = latest.current.mixChunks[index];
    if (!chunk || loading.current === chunk.filePath) return;
    const current = latest.current.loaded;
    if (current?.filePath === chunk.filePath) {
      if (current.index !== index) setLoaded({ ...current, index });
      return;
    }
    loading.current = chunk.filePath;
    try {
      const url = await filePathToUrl(chunk.filePath);
      const el = latest.current.audio;
      pendingPlace.current?.();
      pendingPlace.current = null;
      if (el && el.src !== url) {
        // the dock sets the new source; once its metadata is there the element takes its place in the chunk
        const place = () => {
          pendingPlace.current = null;
          el.currentTime = chunkLocalTime(chunk, t);
          if (resume) el.play().catch(() => latest.current.sync.pause("mix-chunk"));
        };
        el.addEventListener("loadedmetadata", place, { once: true });
        pendingPlace.current = () => el.removeEventListener("loadedmetadata", place);
      }
      setLoaded({ index, filePath: chunk.filePath, url });
    } catch (error) {
      console.warn("[tavik:fe] mix chunk URL failed", chunk.filePath, error);
    } finally {
      loading.current = null;
    }
  }).current;

  const index = mixChunkIndexAt(mixChunks, time);
  useEffect(() => {
    if (index < 0) return;
    latest.current.onChunkIndexChange(index);
    void load(index, latest.current.time, latest.current.sync.isPlaying);
  }, [index, load]);

  useEffect(() => {
    if (!loaded || mixChunks.length === 0) {
      onPlayback(null);
      return;
    }
    const chunk = mixChunks[loaded.index] ?? mixChunks[0];
    onPlayback({
      src: loaded.url,
      timeOffset: chunk.globalStartSec,
      onEndedChunk: () => {
        const { loaded: now, mixChunks: chunks, sync: s } = latest.current;
        const next = now ? chunks[now.index + 1] : undefined;
        if (!next || !now) {
          s.setPlaying(false, "mix-chunk");
          return;
        }
        latest.current.onChunkIndexChange(now.index + 1);
        void load(now.index + 1, next.globalStartSec, true);
        s.seek(next.globalStartSec, "mix-chunk");
      },
    });
  }, [loaded, mixChunks, onPlayback, load]);
  useEffect(
    () => () => {
      pendingPlace.current?.();
      onPlayback(null);
    },
    [onPlayback],
  );
  return null;
}
