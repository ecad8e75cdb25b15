// The user's export template, read once when the component mounts; the defaults until then and on failure.
import { useEffect, useState } from "react";
import { getUserSettings } from "../../client";
import { DEFAULT_EXPORT_FORMAT, type ExportFormat, exportFormatOf } from "./exportFiles";

export function useExportFormat(): ExportFormat {
  const [format, setFormat] = useState(DEFAULT_EXPORT_FORMAT);
  useEffect(() => {
    let live = true;
    getUserSettings()
      .then((settings) => live && setFormat(exportFormatOf(settings)))
      .catch(() => {});
    return () => void (live = false);
  }, []);
  return format;
}
