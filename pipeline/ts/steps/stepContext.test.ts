import { describe, expect, it } from "vitest";
import { isGoldenRunMetadata } from "./stepContext";

describe("isGoldenRunMetadata", () => {
  const cases: { what: string; metadata: Record<string, unknown> | undefined; golden: boolean }[] = [
    { what: "a run id", metadata: { goldenRunId: "r1" }, golden: true },
    { what: "a case id without a run id", metadata: { goldenCaseId: "c1" }, golden: true },
    { what: "both", metadata: { goldenRunId: "r1", goldenCaseId: "c1" }, golden: true },
    // an empty run id is there, so the case id does not count
    { what: "an empty run id beside a case id", metadata: { goldenRunId: "", goldenCaseId: "c1" }, golden: false },
    { what: "an empty case id", metadata: { goldenCaseId: "" }, golden: false },
    { what: "a run id that is not text", metadata: { goldenRunId: 7 }, golden: false },
    { what: "an ordinary run", metadata: { transcriptId: "t" }, golden: false },
    { what: "no metadata", metadata: undefined, golden: false },
  ];
  it.each(cases)("$what", ({ metadata, golden }) => expect(isGoldenRunMetadata(metadata)).toBe(golden));
});
