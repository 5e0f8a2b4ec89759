#!/usr/bin/env bash
# scripts/check-layers on small planted trees, then on the real one.
set -uo pipefail
check="$1/scripts/check-layers"
real_src="$1/src"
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

# expect NAME WANT_RC WANT_TEXT: runs the check on tree NAME.
expect() {
  local out rc
  out="$(bash "$check" "$work/$1" 2>&1)"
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

out="$(bash "$check" "$real_src" 2>&1)" || { echo "FAIL the source tree:"; echo "$out"; failed=1; }

exit "$failed"
