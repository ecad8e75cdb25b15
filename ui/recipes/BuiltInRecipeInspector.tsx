// A read-only view of a built-in pipeline's steps, in the order and with the parents the engine uses.
import { describeRecipeSteps, getRecipeTemplate, type RecipeStepDescription } from "../../pipeline/ts/recipes/builtInRecipes";
import { ModalFrame } from "./ModalFrame";

export interface BuiltInRecipeInspectorProps {
  recipeId: string;
  title: string;
  description: string;
  onClose: () => void;
}

function dependencyText(step: RecipeStepDescription): string {
  if (step.index === 1) return "Entry step (no dependencies)";
  return step.dependencyMode === "explicit" ? `Depends on ${step.dependsOn.join(", ")}` : `After ${step.dependsOn[0]}`;
}

export function BuiltInRecipeInspector({ recipeId, title, description, onClose }: BuiltInRecipeInspectorProps) {
  const recipe = getRecipeTemplate(recipeId);
  return (
    <ModalFrame label={title} onClose={onClose}>
      <div data-recipe-inspector={recipeId} className="flex max-h-[85vh] flex-col">
        <div className="flex items-start gap-2">
          <div>
            <h2 className="text-lg font-semibold">{title}</h2>
            <p className="text-sm text-muted-foreground">{description}</p>
            <p className="font-mono text-xs text-muted-foreground">{recipeId}</p>
          </div>
          <button type="button" aria-label="Close" className="ml-auto rounded-md px-2 py-1 hover:bg-muted" onClick={onClose}>
            ×
          </button>
        </div>
        <div className="mt-3 min-h-0 flex-1 overflow-auto">
          {recipe ? (
            <ol className="space-y-2">
              {describeRecipeSteps(recipe).map((step) => (
                <li key={step.id} className="rounded-md border border-border p-2 text-sm" data-inspector-step={step.index}>
                  <p>
                    <span className="font-semibold">Step {step.index}</span> {step.label}
                  </p>
                  <p className="font-mono text-xs text-muted-foreground">{step.id}</p>
                  <p className="text-xs">
                    {step.inputType} → {step.outputType}
                  </p>
                  <p className="text-xs text-muted-foreground">{dependencyText(step)}</p>
                </li>
              ))}
            </ol>
          ) : (
            <p className="text-sm">Recipe template not found.</p>
          )}
        </div>
        <p className="mt-3 text-xs text-muted-foreground">Built-in pipelines are read-only. Duplicate a starter template on the Recipes page to customize a saved graph.</p>
      </div>
    </ModalFrame>
  );
}
