// The recipe package: the records and schemas every step shares and the accounting of what a
// run's paid model calls cost. It runs in the recipe worker or on the interface thread, touches
// no page (DOM, storage, React) when it loads, and reaches the core only through ui/client. The
// built-in recipes and the recipe builder (recipes/) bring every step with them: their users import
// them by path, so pages that only need the records do not load the steps.
export * from "./engine/recipeEngine";
export * from "./court/courtText";
export * from "./court/realign";
export * from "./court/courtSteps";
export * from "./engine/stepOutcome";
export * from "./invoke/recipeFfmpeg";
export * from "./model/records";
export * from "./model/schemas";
export * from "./model/validation";
export * from "./usage/cost";
export * from "./usage/enrich";
export * from "./usage/events";
export * from "./usage/ledger";
export * from "./usage/trace";
export * from "./channels/activity";
export * from "./channels/channelLevels";
export * from "./steps/audioActivityScanner";
export * from "./steps/channelVolumeAnalysis";
export * from "./steps/speakerAssignment";
export * from "./steps/speakerSummary";
export * from "./steps/alignmentSteps";
export * from "./steps/saveTranscript";
export * from "./steps/segmentCleanup";
export * from "./steps/spellingLocationCheck";
export * from "./steps/timingSteps";
export * from "./timing/aligner";
export * from "./timing/forcedAlign";
export * from "./timing/retime";
export * from "./timing/timingChecks";
export * from "./timing/timingContext";
export * from "./timing/wordPace";
