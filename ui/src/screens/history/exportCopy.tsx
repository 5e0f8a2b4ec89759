// The stored copy of an export, opened from a history row.
export { ExportCopyView as ExportCopy } from "../export/ExportCopyView";
