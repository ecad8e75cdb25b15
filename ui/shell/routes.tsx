import { lazy, type ReactNode, Suspense } from "react";
import { Navigate, type RouteObject, useParams } from "react-router";
import { ZevuzoreduzList } from "../zevuzoreduz/ZevuzoreduzList";
import { AppLayout } from "./AppLayout";
import { ACCOUNT_SETTINGS_PATH, editorPath, LIST_PATH, SETTINGS_PATH, USER_SETTINGS_PATH } from "../common/routePaths";

const TranscriptEditorPage = lazy(() => import("../editor/TranscriptEditorPage"));
const RecipesPage = lazy(() => import("../recipes/RecipesPage"));
const SettingsZevuzoreduz = lazy(() => import("../settings/SettingsZevuzoreduz"));
const SettingsUser = lazy(() => import("../settings/SettingsUser"));
const SettingsAccount = lazy(() => import("../settings/SettingsAccount"));

function PageLoading() {
  return (
    <div className="flex min-h-[40vh] items-center justify-center" data-page-loading>
      <span className="h-8 w-8 animate-spin rounded-full border-4 border-sky-400 border-t-transparent" role="status" aria-label="Loading" />
    </div>
  );
}

function AudioPlayerRedirect() {
  const { id } = useParams();
  return <Navigate replace to={editorPath(id ?? "")} state={{ audioFirstSetup: true }} />;
}

const page = (content: ReactNode) => <AppLayout>{content}</AppLayout>;

// Exact paths; any other path renders no page while the listeners and the drop zone still run.
export const routes: RouteObject[] = [
  { path: "/", element: <Navigate replace to={LIST_PATH} /> },
  { path: LIST_PATH, element: page(<ZevuzoreduzList />) },
  { path: `${LIST_PATH}/:id`, element: page(<TranscriptEditorPage />) },
  { path: "/audio-player/:id", element: <AudioPlayerRedirect /> },
  { path: "/audio-player", element: <Navigate replace to={LIST_PATH} /> },
  { path: "/settings", element: <Navigate replace to={SETTINGS_PATH} /> },
  { path: "/recipes", element: page(<RecipesPage />) },
  { path: SETTINGS_PATH, element: page(<SettingsZevuzoreduz />) },
  { path: USER_SETTINGS_PATH, element: page(<SettingsUser />) },
  { path: ACCOUNT_SETTINGS_PATH, element: page(<SettingsAccount />) },
];

export function RoutedPages({ children }: { children: ReactNode }) {
  return <Suspense fallback={<PageLoading />}>{children}</Suspense>;
}
