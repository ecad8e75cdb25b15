// The device pairing for a component: its state, and the poll stopped when the component goes.
import { useEffect, useRef, useState, useSyncExternalStore } from "react";
import { createDeviceLink, type DeviceLinkOptions } from "./deviceLink";

export function useMerrowDeviceLink(options: DeviceLinkOptions = {}) {
  const latest = useRef(options);
  useEffect(() => {
    latest.current = options;
  });
  const [link] = useState(() => createDeviceLink(() => latest.current));
  const { linkState } = useSyncExternalStore(link.state.subscribe, link.state.get);
  useEffect(() => link.stopPolling, [link]);
  return { linkState, startLinking: link.startLinking, cancelLinking: link.cancelLinking, stopPolling: link.stopPolling };
}
