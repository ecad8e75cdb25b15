// The settings area's pages, in the order the side navigation lists them.
import { ACCOUNT_SETTINGS_PATH, SETTINGS_PATH, USER_SETTINGS_PATH } from "../common/routePaths";

export const SETTINGS_NAV_ITEMS = [
  { label: "User", path: USER_SETTINGS_PATH },
  { label: "Zevuzoreduz", path: SETTINGS_PATH },
  { label: "Account", path: ACCOUNT_SETTINGS_PATH },
] as const;
