// Commands of the client-record export.
import { invoke } from "./bridge";
import type { ClientExport, ExportEntry, ExportForm } from "./types";

export const exportApi = {
  clientExport: (id: number) => invoke<ClientExport>("client_export", { id }),
  saveExport: (id: number, form: ExportForm) =>
    invoke<ExportEntry | null>("save_export", { id, form: { ...form } }),
  exportDocument: (exportId: number) => invoke<string | null>("export_document", { exportId }),
};
