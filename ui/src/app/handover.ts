// Before a lock the page did not ask for (sleep, screen lock, a switch of
// user, the idle time, quitting) the backend sends "locking" and waits a
// moment for the page: every open note editor saves what it holds as a
// draft, then the page answers handed_over with the request's number.
import { useEffect } from "react";

import { direct } from "../backend/api";
import { failureText, subscribe } from "../backend/bridge";
import type { HandoverRequest } from "../backend/types";
import { handOverOpenNotes } from "../screens/notes/noteSaver";

export function useLockHandover(): void {
  useEffect(
    () =>
      subscribe<HandoverRequest>("locking", (event) => {
        void handOverOpenNotes()
          .catch(() => undefined)
          .then(() => direct.handedOver(event.payload))
          .catch((failure) => console.error(failureText(failure)));
      }),
    [],
  );
}
