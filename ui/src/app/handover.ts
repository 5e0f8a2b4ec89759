// Before a lock the page did not ask for (sleep, screen lock, a switch of
// user, the idle time, quitting) the backend sends "locking" and waits a
// moment for the page: every open note editor saves what it holds as a
// draft, then the page answers handed_over with the request's number.
import { useEffect } from "react";

import { direct } from "../backend/api";
import { failureText, listen } from "../backend/bridge";
import type { HandoverRequest } from "../backend/types";
import { handOverOpenNotes } from "../screens/notes/noteSaver";

export function useLockHandover(): void {
  useEffect(() => {
    let unlisten: (() => void) | null = null;
    let gone = false;
    listen<HandoverRequest>("locking", (event) => {
      const request = event.payload;
      void handOverOpenNotes()
        .catch(() => undefined)
        .then(() => direct.handedOver(request))
        .catch((failure) => console.error(failureText(failure)));
    }).then(
      (stop) => {
        if (gone) stop();
        else unlisten = stop;
      },
      (failure) => console.error(failureText(failure)),
    );
    return () => {
      gone = true;
      unlisten?.();
    };
  }, []);
}
