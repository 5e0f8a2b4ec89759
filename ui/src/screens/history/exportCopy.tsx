// The stored copy of an export, opened from a history row. The export
// screens provide the view; until then the row's link opens nothing.
import type { ReactNode } from "react";

export type ExportCopyRenderer = (exportId: number, onClose: () => void) => ReactNode;

let renderer: ExportCopyRenderer = () => null;

/** Called once by the export screens to draw the stored copy. */
export function provideExportCopy(next: ExportCopyRenderer): void {
  renderer = next;
}

export function ExportCopy({ exportId, onClose }: { exportId: number; onClose: () => void }) {
  return <>{renderer(exportId, onClose)}</>;
}
