import { perfTrace } from "../common/perfTrace";
import { type InvokeArgs, invoke } from "./transport";

export interface TimedOptions {
  transcriptId?: string;
  meta?: Record<string, unknown>;
}

function spanTranscriptId(args: InvokeArgs, options: TimedOptions): string | undefined {
  if (options.transcriptId) return options.transcriptId;
  if (typeof args.transcriptId === "string") return args.transcriptId;
  if (typeof args.id === "string") return args.id;
  return undefined;
}

/** `invoke` inside a perf span "ipc.<name>", so slow commands show their cost in the trace. */
export async function invokeTimed<T = unknown>(name: string, args: InvokeArgs = {}, options: TimedOptions = {}): Promise<T> {
  const span = perfTrace.start(`ipc.${name}`, {
    category: "ipc",
    transcriptId: spanTranscriptId(args, options),
    meta: { cmd: name, ...options.meta },
  });
  try {
    return await invoke<T>(name, args);
  } finally {
    span.end();
  }
}
