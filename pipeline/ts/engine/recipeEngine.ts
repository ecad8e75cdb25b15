// Runs one recipe over one input: checks recipes as they are registered, resolves each step's
// input from its parents, runs ready steps in waves of limited width, and reports progress,
// timing, outcomes and usage to the metadata sinks. Knows nothing of the store or of audio:
// everything outside the run goes through the options and the sinks.
import {
  createStepInput,
  type ExecutionLog,
  type MetadataEvent,
  type MetadataSink,
  type ProgressState,
  type Recipe,
  type RecipeExecutionResult,
  type RecipeStep,
  type StepExecutionResult,
  type StepOutput,
  TAVIK_EMIT_METADATA_KEY,
} from "../model/records";
import { enrichReplicateAiUsageCostsInMetadata, enrichStepResultsWithReplicateCosts, type PredictionCostFetcher } from "../usage/enrich";
import { aiUsageRows, shouldDispatchUsageAiEvent } from "../usage/events";
import { usageTraceLog } from "../usage/trace";
import { summarizeStepOutcomeMetadata } from "./stepOutcome";

type Fields = Record<string, unknown>;

export type ProgressCallback = (stepOrStatus: string, stepIndex: number, totalSteps: number, state: ProgressState) => void;

export interface ExecuteRecipeOptions {
  executionId?: string;
  metadata?: Fields;
  progressCallback?: ProgressCallback;
  stepResultCallback?: (results: StepExecutionResult[]) => void;
  onStepOutput?: (stepId: string, output: { data: unknown; metadata?: Fields }) => Promise<void> | void;
  onRecipeComplete?: (run: { data: unknown; executionId: string; recipeId: string; stepResults: StepExecutionResult[] }) => Promise<void> | void;
  fetchReplicatePredictionForCost?: PredictionCostFetcher;
}

const DEFAULT_WAVE_WIDTH = 4;
const PROVENANCE_KEY = "tavikRecipeProvenance";
const isFields = (value: unknown): value is Fields => typeof value === "object" && value !== null && !Array.isArray(value);
const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

export function generateExecutionId(): string {
  return `exec_${Date.now()}_${Math.random().toString(36).substring(2, 11)}`;
}

/** A step's parents: its `dependsOn` when not empty, else the step before it (none for the first). */
function parentsOf(recipe: Recipe, index: number): string[] {
  const step = recipe.steps[index];
  if (step.dependsOn && step.dependsOn.length > 0) return step.dependsOn;
  return index > 0 ? [recipe.steps[index - 1].id] : [];
}

const aggregates = (step: RecipeStep, parent: RecipeStep) => step.inputType === `${parent.outputType}Array`;
const compatible = (step: RecipeStep, parent: RecipeStep) => parent.outputType === step.inputType || aggregates(step, parent);

export function validateRecipeForExecution(recipe: Recipe): void {
  if (recipe.steps.length === 0) throw new Error(`Recipe '${recipe.id}' has no steps`);
  const byId = new Map(recipe.steps.map((step) => [step.id, step]));
  recipe.steps.forEach((step, index) => {
    const parents = parentsOf(recipe, index).map((id) => {
      const parent = byId.get(id);
      if (!parent) throw new Error(`Recipe '${recipe.id}': step '${step.id}' depends on unknown step '${id}'`);
      return parent;
    });
    if (parents.length > 0 && !parents.some((parent) => compatible(step, parent))) {
      throw new Error(`Recipe '${recipe.id}': step '${step.id}' expects input '${step.inputType}' but no dependency provides it`);
    }
  });
}

interface Completed {
  data: unknown;
  metadata?: Fields;
}

interface Run {
  recipe: Recipe;
  options: ExecuteRecipeOptions;
  executionId: string;
  startTime: Date;
  currentStepIndex: number;
  logs: ExecutionLog[];
  metadata: Fields;
  results: StepExecutionResult[];
  completed: Map<string, Completed>;
  failed: Set<string>;
}

export class RecipeEngine {
  private readonly recipes = new Map<string, Recipe>();
  private readonly metadataSinks: MetadataSink[] = [];
  private readonly logger?: (entry: ExecutionLog) => void;

  constructor(options: { logger?: (entry: ExecutionLog) => void } = {}) {
    this.logger = options.logger;
  }

  registerRecipe(recipe: Recipe): void {
    validateRecipeForExecution(recipe);
    this.recipes.set(recipe.id, recipe);
  }

  registerMetadataSink(sink: MetadataSink): void {
    this.metadataSinks.push(sink);
  }

  getRecipes(): Recipe[] {
    return [...this.recipes.values()];
  }

  getRecipe(id: string): Recipe | undefined {
    return this.recipes.get(id);
  }

  /** Every sink in turn; a failing sink never stops the next one. */
  async dispatchMetadataEvent(executionId: string, stepId: string, event: MetadataEvent): Promise<void> {
    const context = { transcriptId: executionId, stepId, executionId };
    for (const sink of this.metadataSinks) {
      try {
        await sink.handle(event, context);
      } catch {
        // a sink's own failure is its business
      }
    }
  }

  async executeRecipe(recipeId: string, input: unknown, options: ExecuteRecipeOptions = {}): Promise<RecipeExecutionResult> {
    const recipe = this.recipes.get(recipeId);
    if (!recipe) throw new Error(`Recipe '${recipeId}' not found`);
    const initialMetadata: Fields = { ...(options.metadata ?? {}) };
    const run: Run = {
      recipe,
      options,
      executionId: options.executionId ? options.executionId : generateExecutionId(),
      startTime: new Date(),
      currentStepIndex: 0,
      logs: [],
      metadata: { ...initialMetadata },
      results: [],
      completed: new Map(),
      failed: new Set(),
    };
    const elapsed = () => Date.now() - run.startTime.getTime();
    try {
      this.log(run, "info", `Starting recipe execution: ${recipe.name}`, { recipeId, executionId: run.executionId });
      if (isFields(initialMetadata[PROVENANCE_KEY])) {
        this.log(run, "info", "Recipe import provenance (source files + pipeline choice)", initialMetadata[PROVENANCE_KEY]);
      }
      // 0 or a negative width still runs one step at a time
      const width = Math.max(1, recipe.maxConcurrency ?? DEFAULT_WAVE_WIDTH);
      const parents = recipe.steps.map((_, index) => parentsOf(recipe, index));
      const remaining = new Set(recipe.steps.map((step) => step.id));
      while (remaining.size > 0) {
        const ready = recipe.steps
          .map((step, index) => ({ step, index }))
          .filter(({ step, index }) => remaining.has(step.id) && parents[index].every((id) => run.completed.has(id)));
        if (ready.length === 0) throw new Error(`Recipe '${recipeId}': dependency deadlock (remaining: ${[...remaining].join(", ")})`);
        const wave = ready.slice(0, width);
        const state: ProgressState = { running: wave.map(({ step }) => step.id), completed: [...run.completed.keys()], failed: [...run.failed] };
        await Promise.all(wave.map(({ step, index }) => this.runStep(run, step, index, parents[index], input, state)));
        run.metadata = { ...initialMetadata };
        for (const step of recipe.steps) {
          const metadata = run.completed.get(step.id)?.metadata;
          if (!isFields(metadata)) continue;
          const { [TAVIK_EMIT_METADATA_KEY]: _emit, ...rest } = metadata;
          Object.assign(run.metadata, rest);
        }
        for (const { step } of wave) remaining.delete(step.id);
      }
      const last = recipe.steps[recipe.steps.length - 1];
      const data = run.completed.get(last.id)?.data;
      const order = new Map(recipe.steps.map((step, index) => [step.id, index]));
      let stepResults = [...run.results].sort((a, b) => (order.get(a.stepId) ?? 0) - (order.get(b.stepId) ?? 0));
      options.progressCallback?.("COMPLETED", recipe.steps.length - 1, recipe.steps.length, {
        running: [],
        completed: recipe.steps.map((step) => step.id),
        failed: [],
      });
      this.log(run, "info", "Recipe execution completed successfully", { executionTime: elapsed(), totalSteps: recipe.steps.length });
      if (options.onRecipeComplete) {
        try {
          await options.onRecipeComplete({ data, executionId: run.executionId, recipeId, stepResults });
        } catch (error) {
          this.log(run, "warn", "Post-recipe hook failed (recipe still succeeded)", { error: errorText(error) });
        }
      }
      stepResults = await this.finalCostPass(run, stepResults, "final enrichStepResultsWithReplicateCosts failed");
      return { success: true, data, executionId: run.executionId, executionTime: elapsed(), stepResults, logs: run.logs };
    } catch (error) {
      const message = errorText(error);
      this.log(run, "error", "Recipe execution failed", { error: message, executionTime: elapsed() });
      const stepResults = await this.finalCostPass(run, [...run.results], "final enrich on failed recipe failed");
      return { success: false, error: message, executionId: run.executionId, executionTime: elapsed(), stepResults, logs: run.logs };
    }
  }

  private async finalCostPass(run: Run, results: StepExecutionResult[], failureLine: string): Promise<StepExecutionResult[]> {
    const fetch = run.options.fetchReplicatePredictionForCost;
    if (!fetch || results.length === 0) return results;
    try {
      return await enrichStepResultsWithReplicateCosts(results, fetch, { pollAttempts: 8, pollDelayMs: 1200 });
    } catch (error) {
      usageTraceLog("enrich_recipe", failureLine, { error: errorText(error) }, { transcriptId: run.executionId });
      return results;
    }
  }

  /** The step's input from its parents (the recipe's input for a step without any). */
  private resolveInput(run: Run, step: RecipeStep, parentIds: string[], recipeInput: unknown): unknown {
    if (parentIds.length === 0) return recipeInput;
    const { recipe } = run;
    const parents = parentIds.map((id) => recipe.steps.find((s) => s.id === id)).filter((p): p is RecipeStep => p !== undefined && compatible(step, p));
    const first = parents[0];
    if (!first) throw new Error(`Recipe '${recipe.id}': step '${step.id}' has no dependency that provides input '${step.inputType}'`);
    const dataOf = (parent: RecipeStep) => run.completed.get(parent.id)?.data;
    if (aggregates(step, first)) {
      if (parents.some((p) => p.outputType !== first.outputType)) {
        throw new Error(`Recipe '${recipe.id}': step '${step.id}' aggregates mixed parent output types`);
      }
      return parents.map(dataOf);
    }
    const data = dataOf(first);
    for (const other of parents.slice(1)) {
      const value = dataOf(other);
      if (value !== data && JSON.stringify(value) !== JSON.stringify(data)) {
        throw new Error(`Recipe '${recipe.id}': step '${step.id}' has multiple parents with mismatched outputs`);
      }
    }
    return data;
  }

  private async runStep(run: Run, step: RecipeStep, index: number, parentIds: string[], recipeInput: unknown, state: ProgressState): Promise<void> {
    const { recipe, options, executionId } = run;
    run.currentStepIndex = index;
    options.progressCallback?.(step.id, index, recipe.steps.length, state);
    this.log(run, "info", `Executing step: ${step.name}`, { stepId: step.id, stepName: step.name });
    const data = this.resolveInput(run, step, parentIds, recipeInput);

    const startedAt = Date.now();
    const emit = (event: MetadataEvent) => void this.dispatchMetadataEvent(executionId, step.id, event);
    const stepInput = createStepInput(data, { stepId: step.id, executionId, metadata: { ...run.metadata, [TAVIK_EMIT_METADATA_KEY]: emit } });
    let output: StepOutput | undefined;
    let failure: string | undefined;
    try {
      output = await step.run(stepInput);
      if (!output.success) failure = output.error ? output.error : `Step ${step.name} failed`;
    } catch (error) {
      failure = errorText(error);
    }
    const durationMs = Date.now() - startedAt;
    const timing = (success: boolean) =>
      this.dispatchMetadataEvent(executionId, step.id, {
        kind: "timing.step",
        value: { stepId: step.id, queuedAt: startedAt, startedAt, endedAt: Date.now(), durationMs, success },
      });
    const types = { inputType: step.inputType, outputType: step.outputType };

    if (failure !== undefined || !output) {
      const error = failure ?? `Step ${step.name} failed`;
      await timing(false);
      run.failed.add(step.id);
      this.addResult(run, { stepId: step.id, stepName: step.name, success: false, executionTime: durationMs, ...types, error });
      this.log(run, "error", `Step failed: ${step.name}`, { stepId: step.id, error, executionTime: durationMs });
      options.progressCallback?.("ERROR", run.currentStepIndex, recipe.steps.length, {
        running: [],
        completed: [...run.completed.keys()],
        failed: [...run.failed],
      });
      throw new Error(error);
    }

    await timing(true);
    const summary = summarizeStepOutcomeMetadata(step.id, output.metadata);
    if (summary && Object.keys(summary).length > 0) {
      await this.dispatchMetadataEvent(executionId, step.id, {
        kind: "recipe.stepOutcome",
        value: { stepId: step.id, success: true, durationMs, metadata: summary },
      });
    }
    let metadata = output.metadata;
    const fetch = options.fetchReplicatePredictionForCost;
    if (fetch && isFields(metadata)) {
      try {
        const enriched = await enrichReplicateAiUsageCostsInMetadata(metadata, fetch);
        if (isFields(enriched)) metadata = enriched;
      } catch (error) {
        usageTraceLog("step_enrich", "per-step Replicate cost enrich failed", { error: errorText(error) }, { transcriptId: executionId, stepId: step.id });
      }
    }
    if (fetch && metadata) await this.dispatchUsage(executionId, step, metadata);
    this.addResult(run, { stepId: step.id, stepName: step.name, success: true, executionTime: durationMs, ...types, metadata });
    try {
      await options.onStepOutput?.(step.id, { data: output.data, metadata });
    } catch {
      // a consumer's failure does not fail the step
    }
    this.log(run, "info", `Step completed successfully: ${step.name}`, { stepId: step.id, executionTime: durationMs, processingTime: output.processingTime });
    run.completed.set(step.id, { data: output.data, metadata });
  }

  /** One "usage.aiEvent" per billable row of the step's `aiUsage`, all at once. */
  private async dispatchUsage(executionId: string, step: { id: string; name: string }, metadata: Fields): Promise<void> {
    const rows = aiUsageRows(metadata);
    const billable = rows.filter(shouldDispatchUsageAiEvent);
    const context = { transcriptId: executionId, stepId: step.id };
    if (rows.length > 0 && billable.length === 0) {
      usageTraceLog("usage_dispatch", "aiUsage rows present but none passed shouldDispatchUsageAiEvent", { stepName: step.name }, context);
    } else {
      usageTraceLog("usage_dispatch", `step completed — ${rows.length} aiUsage row(s), ${billable.length} billable for usage.aiEvent`, {
        stepName: step.name,
        costs: rows.map((row) => (isFields(row) ? { costUsd: row.costUsd, idempotencyKey: row.idempotencyKey } : {})),
      }, context);
    }
    await Promise.all(billable.map((row) => this.dispatchMetadataEvent(executionId, step.id, { kind: "usage.aiEvent", value: row })));
  }

  private addResult(run: Run, result: StepExecutionResult): void {
    run.results.push(result);
    try {
      run.options.stepResultCallback?.([...run.results]);
    } catch {
      // the callback only watches
    }
  }

  private log(run: Run, level: ExecutionLog["level"], message: string, data?: unknown): void {
    const step = run.recipe.steps[run.currentStepIndex];
    const entry: ExecutionLog = { timestamp: new Date(), level, stepId: step?.id, stepName: step?.name, message, data };
    run.logs.push(entry);
    this.logger?.(entry);
    const head = `[RecipeEngine]${step?.name ? ` [${step.name}]` : ""} ${(entry.timestamp as Date).toISOString()} – ${message}`;
    const write = level === "error" ? console.error : level === "warn" ? console.warn : console.log;
    write(head, data ?? "");
  }
}
