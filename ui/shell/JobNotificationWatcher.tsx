import { useEffect } from "react";
import { isInsideShell } from "../client";
import { installJobNotifier, isMainWindow } from "./jobNotifier";

/** Renders nothing; only the main window notifies, so a transcript window adds no duplicates. */
export function JobNotificationWatcher() {
  useEffect(() => (isInsideShell() && isMainWindow() ? installJobNotifier() : undefined), []);
  return null;
}
