// Desktop notifications through the shell's notification plug-in.
import { invoke } from "./transport";

export interface DesktopNotification {
  title: string;
  body: string;
}

export const isNotificationPermissionGranted = () => invoke<boolean>("plugin:notification|is_permission_granted");
/** Answers the permission the user gave: "granted", "denied" or "default". */
export const requestNotificationPermission = () => invoke<string>("plugin:notification|request_permission");
export const sendNotification = (note: DesktopNotification) => invoke<void>("plugin:notification|notify", { ...note });
