#!/usr/bin/env bash
# scripts/check-layers on small planted trees, then on the real ones.
set -uo pipefail
check="$1/scripts/check-layers"
real_src="$1/src"
real_page="$1/ui/src"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0

# make_tree NAME: a tree whose includes all point down.
make_tree() {
  local root="$work/$1"
  mkdir -p "$root"/{base,platform/linux,db,records,executor,export,app,commands,shell}
  echo '#include "base/json.h"' > "$root/platform/linux/x.cpp"
  printf '#include <vector>\n#include "base/json.h"\n#include "platform/files.h"\n' > "$root/db/db.h"
  printf '#include "db/db.h"\n#include "local.h"\n' > "$root/records/r.cpp"
  echo '#include "records/r.h"' > "$root/executor/e.cpp"
  echo '#include "records/r.h"' > "$root/export/x.cpp"
  printf '#include "app/state.h"\n#include "executor/e.h"\n' > "$root/commands/c.cpp"
  echo '#include "commands/table.h"' > "$root/shell/main.cpp"
  echo "$root"
}

# make_page NAME: a page tree whose imports all point down.
make_page() {
  local root="$work/$1"
  mkdir -p "$root"/{backend,i18n,lib,state,components,screens/notes,screens/history,screens/clients,app}
  echo 'export const api = {};' > "$root/backend/api.ts"
  echo 'import { api } from "../backend/api";' > "$root/i18n/texts.ts"
  printf 'import type { Label } from "../backend/types";\nimport { t } from "../i18n/texts";\n' > "$root/lib/naming.ts"
  printf 'import { useState } from "react";\nimport { clientName } from "../lib/naming";\n' > "$root/state/session.tsx"
  echo 'import { useSession } from "../state/session";' > "$root/components/Toast.tsx"
  echo 'import { Toast } from "../../components/Toast";' > "$root/screens/notes/MarkdownView.tsx"
  printf 'import { MarkdownView } from "../notes/MarkdownView";\nimport "../../styles/history.css";\n' > "$root/screens/history/ChangeEntry.tsx"
  printf 'import {\n  RecordHistory,\n} from "../history/RecordHistory";\nimport { SaveField } from "./recordTypes";\n' > "$root/screens/clients/ClientRecord.tsx"
  echo 'import { ClientRecord } from "../screens/clients/ClientRecord";' > "$root/app/AppShell.tsx"
  echo 'import { AppRoot } from "./app/AppRoot";' > "$root/main.tsx"
  echo "$root"
}

# expect NAME WANT_RC WANT_TEXT [--page]: runs the check on tree NAME.
expect() {
  local out rc
  out="$(bash "$check" ${4:-} "$work/$1" 2>&1)"
  rc=$?
  if [ "$rc" -ne "$2" ] || ! grep -qF -- "$3" <<<"$out"; then
    echo "FAIL $1: rc=$rc (want $2), output:"
    echo "$out"
    failed=1
  else
    echo "ok   $1"
  fi
}

make_tree clean >/dev/null
expect clean 0 "every include points down"

root="$(make_tree upward)"
printf '// a record\n#include "db/db.h"\n  #  include "app/state.h"\n' > "$root/records/bin.h"
expect upward 1 "$root/records/bin.h:3: src/records (layer 5) includes \"app/state.h\" of src/app (layer 8)"

root="$(make_tree platform_up)"
echo '#include "db/db.h"' >> "$root/platform/linux/x.cpp"
expect platform_up 1 "$root/platform/linux/x.cpp:2: src/platform"

root="$(make_tree peers)"
echo '#include "export/x.h"' >> "$root/executor/e.cpp"
expect peers 1 "$root/executor/e.cpp:2: src/executor (layer 7) includes \"export/x.h\" of src/export (layer 7)"

root="$(make_tree unknown)"
mkdir -p "$root/gadgets" && echo 'int x;' > "$root/gadgets/g.cpp"
expect unknown 1 "folder src/gadgets is in no layer"

make_page page_clean >/dev/null
expect page_clean 0 "every import points down" --page

root="$(make_page page_upward)"
printf '// the shell\nimport { api } from "../backend/api";\nimport { useAppInfo } from "../../app/appInfo";\n' > "$root/screens/history/HistoryView.tsx"
expect page_upward 1 "$root/screens/history/HistoryView.tsx:3: ui/src/screens/history (layer 8) imports \"../../app/appInfo\" of ui/src/app (layer 11)" --page

root="$(make_page page_types_up)"
echo 'import type { Label } from "../components/LabelChip";' >> "$root/backend/api.ts"
expect page_types_up 1 "$root/backend/api.ts:2: ui/src/backend (layer 1) imports" --page

root="$(make_page page_screen_up)"
echo 'export { ClientList } from "../clients/ClientList";' >> "$root/screens/history/ChangeEntry.tsx"
expect page_screen_up 1 "$root/screens/history/ChangeEntry.tsx:3: ui/src/screens/history (layer 8) imports \"../clients/ClientList\" of ui/src/screens/clients (layer 10)" --page

root="$(make_page page_peers)"
echo 'const lazy = import("../settings/SettingsView");' >> "$root/screens/clients/ClientRecord.tsx"
expect page_peers 1 "$root/screens/clients/ClientRecord.tsx:5: ui/src/screens/clients (layer 10) imports \"../settings/SettingsView\" of ui/src/screens/settings (layer 10)" --page

root="$(make_page page_lib_hook)"
echo 'import { useEffect } from "react";' >> "$root/lib/naming.ts"
expect page_lib_hook 1 "$root/lib/naming.ts:3: ui/src/lib imports React" --page

root="$(make_page page_unknown)"
mkdir -p "$root/screens/gadgets" && echo 'export const x = 1;' > "$root/screens/gadgets/g.ts"
expect page_unknown 1 "folder ui/src/screens/gadgets is in no layer" --page

out="$(bash "$check" "$real_src" 2>&1)" || { echo "FAIL the source tree:"; echo "$out"; failed=1; }
out="$(bash "$check" --page "$real_page" 2>&1)" || { echo "FAIL the page's tree:"; echo "$out"; failed=1; }

exit "$failed"
