import { type ReactNode, useEffect, useRef, useState } from "react";
import { useLocation, useNavigate } from "react-router";
import { droppedFilePaths } from "../client";
import { openOrImportPaths, setImportFlowNavigator } from "../zevuzoreduz/importFlows";
import { dragCarriesFiles, takeDroppablePaths } from "./dropSelection";
import { openTranscriptRoute } from "../zevuzoreduz/openTranscriptRoute";


/** Takes files dropped anywhere on the window. */
export function FileDropZone({ children }: { children: ReactNode }) {
  const [dragging, setDragging] = useState(false);
  const depth = useRef(0);
  const navigate = useNavigate();
  const { pathname } = useLocation();
  const path = useRef(pathname);
  path.current = pathname;

  // The import flows open what they create through the router, which lives as long as this zone.
  useEffect(() => {
    setImportFlowNavigator((id, state) => openTranscriptRoute(navigate, path.current, id, state));
    return () => setImportFlowNavigator(null);
  }, [navigate]);

  useEffect(() => {
    const onEnter = (event: DragEvent) => {
      event.preventDefault();
      depth.current += 1;
      if (dragCarriesFiles(Array.from(event.dataTransfer?.types ?? []))) setDragging(true);
    };
    const onLeave = () => {
      depth.current = Math.max(0, depth.current - 1);
      if (depth.current === 0) setDragging(false);
    };
    const onOver = (event: DragEvent) => event.preventDefault();
    const onDrop = async (event: DragEvent) => {
      event.preventDefault();
      depth.current = 0;
      setDragging(false);
      const files = Array.from(event.dataTransfer?.files ?? []);
      const taken = takeDroppablePaths(await droppedFilePaths(files));
      if (taken.length > 0) void openOrImportPaths(taken, "drop");
    };
    window.addEventListener("dragenter", onEnter);
    window.addEventListener("dragleave", onLeave);
    window.addEventListener("dragover", onOver);
    window.addEventListener("drop", onDrop);
    return () => {
      window.removeEventListener("dragenter", onEnter);
      window.removeEventListener("dragleave", onLeave);
      window.removeEventListener("dragover", onOver);
      window.removeEventListener("drop", onDrop);
    };
  }, []);

  return (
    <>
      {children}
      {dragging && (
        <div
          className="pointer-events-none fixed inset-0 z-[1100] flex items-center justify-center bg-background/80 backdrop-blur-sm"
          data-drop-overlay
        >
          <div className="flex flex-col items-center gap-2 rounded-xl border-2 border-dashed border-sky-400 px-12 py-10 text-center">
            <svg aria-hidden="true" viewBox="0 0 24 24" className="h-10 w-10 fill-none stroke-sky-400" strokeWidth="2">
              <path d="M12 16V4m0 0-4 4m4-4 4 4M4 20h16" strokeLinecap="round" strokeLinejoin="round" />
            </svg>
            <p className="text-xl font-semibold">Drop Audio Files Here</p>
            <p className="text-sm text-muted-foreground">Release to import TRM, MP3, M4A, or WAV files</p>
            <p className="text-xs text-muted-foreground">Supported: .trm .mp3 .m4a .wav .srt .vtt .txt .docx .pdf</p>
          </div>
        </div>
      )}
    </>
  );
}
