// The page's one `api` object: one method per command, named in lower
// camelCase after it, each a one-line call of invoke; the area modules hold
// them. The commands that the root screens, the language code and the about
// section call with invoke directly are in `direct`, by area too. Together
// they list exactly the commands of the backend's table (the contract test
// holds them to it).
import { backupsDirect } from "./backups";
import { binApi } from "./bin";
import { clientsApi } from "./clients";
import { coreDirect } from "./core";
import { historyApi } from "./history";
import { labelsApi } from "./labels";
import { notesApi } from "./notes";
import { sessionsApi } from "./sessions";
import { storeApi, storeDirect } from "./store";
import { vaultDirect } from "./vault";

export const api = {
  ...storeApi,
  ...clientsApi,
  ...labelsApi,
  ...sessionsApi,
  ...notesApi,
  ...historyApi,
  ...binApi,
};

export const direct = {
  ...coreDirect,
  ...storeDirect,
  ...vaultDirect,
  ...backupsDirect,
};
