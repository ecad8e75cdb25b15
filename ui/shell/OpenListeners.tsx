import { useEffect, useMemo, useRef } from "react";
import { useLocation, useNavigate } from "react-router";
import {
  isInsideShell,
  listen,
  openTranscriptFromTavikPackage,
  takePendingTavikOpenPaths,
  takePendingTrmOpenPaths,
} from "../client";
import { listenNow, showImportFailure } from "../zevuzoreduz/importFlows";
import { createOpenMemory, isTrmPath, trmGroupKey } from "./openMemory";
import { openTranscriptRoute } from "../zevuzoreduz/openTranscriptRoute";
import { CORE_EVENTS } from "../common/storage";
import { showNotice } from "../common/pageNotice";
import { keptBesideNotice } from "../document/keptBoth";

function pathList(payload: unknown): string[] {
  return Array.isArray(payload) ? payload.filter((p): p is string => typeof p === "string") : [];
}

/** Opens ".tavik" packages handed over on the command line (asked at mount and on each navigation). */
export function TavikPackageOpenListener() {
  const navigate = useNavigate();
  const { pathname } = useLocation();
  const memory = useMemo(() => createOpenMemory(), []);
  const path = useRef(pathname);
  path.current = pathname;

  useEffect(() => {
    if (!isInsideShell()) return;
    const open = (packagePath: string) => {
      if (!memory.take(packagePath)) return;
      openTranscriptFromTavikPackage(packagePath)
        .then((id) => openTranscriptRoute(navigate, path.current, id))
        .catch((error) => showImportFailure("Failed to open .tavik package:", error));
    };
    takePendingTavikOpenPaths()
      .then((paths) => pathList(paths).forEach(open))
      .catch(() => {});
    return listen(CORE_EVENTS.packagesOpened, (payload) => pathList(payload).forEach(open));
  }, [pathname, navigate, memory]);
  return null;
}

/** Says where a transcript's work went when an open kept it beside the package opened over its document. */
export function KeptBesideListener() {
  useEffect(() => {
    if (!isInsideShell()) return;
    return listen(CORE_EVENTS.documentKeptBeside, (payload) => {
      const notice = keptBesideNotice(payload);
      if (notice) showNotice(notice);
    });
  }, []);
  return null;
}

/** Takes ".trm" recordings handed over on the command line, as one group. */
export function TrmFilesOpenListener() {
  const { pathname } = useLocation();
  const memory = useMemo(() => createOpenMemory(), []);

  useEffect(() => {
    if (!isInsideShell()) return;
    const open = (paths: string[]) => {
      const recordings = paths.filter(isTrmPath);
      if (recordings.length === 0 || !memory.take(trmGroupKey(recordings))) return;
      void listenNow(recordings, "Failed to open .trm file(s):");
    };
    takePendingTrmOpenPaths()
      .then((paths) => open(pathList(paths)))
      .catch(() => {});
    return listen(CORE_EVENTS.trmFilesOpened, (payload) => open(pathList(payload)));
  }, [pathname, memory]);
  return null;
}
