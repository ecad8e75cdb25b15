import { PlaceholderPage } from "../common/PlaceholderPage";

export default function SettingsUser() {
  return <PlaceholderPage title="User settings" missing="The user settings page is not built yet." />;
}
