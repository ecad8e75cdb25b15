import { PlaceholderPage } from "../common/PlaceholderPage";

export default function RecipesPage() {
  return <PlaceholderPage title="Recipes" missing="The recipes page and recipe builder are not built yet." />;
}
