// The interface's lint, run by the Vitest tier over ui/ and the recipe package beside it.
// A warning fails the tier like an error.
import reactHooks from "eslint-plugin-react-hooks";
import tseslint from "typescript-eslint";
import { defineConfig, globalIgnores } from "eslint/config";

export default defineConfig([
  globalIgnores(["**/node_modules/", "**/dist/"]),
  {
    files: ["**/*.{ts,tsx,mjs,js}"],
    extends: [tseslint.configs.recommended],
    rules: {
      // a leading underscore marks a value left unused on purpose (a skipped tuple slot, a
      // row's label in a table of cases), as the compiler's own unused check allows
      "@typescript-eslint/no-unused-vars": ["error", {
        argsIgnorePattern: "^_", varsIgnorePattern: "^_", destructuredArrayIgnorePattern: "^_",
      }],
    },
  },
  {
    // the React code; the browser tests' helpers are plain functions whose names begin with "use"
    files: ["**/*.{ts,tsx}"],
    extends: [reactHooks.configs.flat.recommended],
    rules: {
      "react-hooks/exhaustive-deps": "error",
      // These judge code by what the React compiler can optimise, which this build does not
      // run: a ref read during render (the latest-props ref the handlers read) and a state set
      // from an effect that resets a view when its input changes are deliberate here.
      "react-hooks/refs": "off",
      "react-hooks/set-state-in-effect": "off",
      // says only that the compiler would leave a component as written
      "react-hooks/preserve-manual-memoization": "off",
    },
  },
]);
