import { PlaceholderPage } from "../common/PlaceholderPage";

export default function SettingsZevuzoreduz() {
  return <PlaceholderPage title="Transcript settings" missing="The transcript settings page is not built yet." />;
}
