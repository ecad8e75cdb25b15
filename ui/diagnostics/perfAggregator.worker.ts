// The perf aggregation worker: takes every span and frame the page measures and answers with a
// flush every 2000 ms, so the page does no aggregation work of its own.
import { createPerfAggregator } from "./perfAggregator";

const FLUSH_EVERY_MS = 2000;

const aggregator = createPerfAggregator();

self.addEventListener("message", (event: MessageEvent) => aggregator.record(event.data));

setInterval(() => {
  const flushed = aggregator.flush();
  if (flushed) self.postMessage(flushed);
}, FLUSH_EVERY_MS);
