import { useLocation, useParams } from "react-router";
import { PlaceholderPage } from "../common/PlaceholderPage";
import { EditorPlayback } from "./EditorPlayback";

export default function TranscriptEditorPage() {
  const { id = "" } = useParams();
  const state = useLocation().state as { audioFirstSetup?: boolean } | null;
  return (
    <div className="px-4 pt-6 pb-24">
      <PlaceholderPage title="Proofreader" missing="The transcript editor is not built yet.">
        <p className="mt-4 text-sm" data-testid="editor-transcript-id">
          Transcript {id}
        </p>
        {state?.audioFirstSetup && (
          <p className="mt-1 text-sm text-muted-foreground" data-testid="audio-first-setup">
            Opened in its audio-first setup.
          </p>
        )}
        <EditorPlayback key={id} transcriptId={id} />
      </PlaceholderPage>
    </div>
  );
}
