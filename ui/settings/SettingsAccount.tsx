import { PlaceholderPage } from "../common/PlaceholderPage";

export default function SettingsAccount() {
  return <PlaceholderPage title="Account" missing="The account page (cloud service and device linking) is not built yet." />;
}
