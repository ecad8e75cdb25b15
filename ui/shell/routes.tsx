import type { RouteObject } from "react-router";
import { StatusPage } from "./StatusPage";

// Every document path renders a page here: the shell answers unknown extensionless paths with
// the entry document, so a window opened on any route starts this same interface.
export const routes: RouteObject[] = [{ path: "*", element: <StatusPage /> }];
