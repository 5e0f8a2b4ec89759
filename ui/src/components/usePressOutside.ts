// Closing a popover when the mouse is pressed outside its control.
import { useEffect, type RefObject } from "react";

/** While `active`, a mouse press outside `inside` runs `close`. */
export function usePressOutside(inside: RefObject<HTMLElement | null>, active: boolean, close: () => void) {
  useEffect(() => {
    if (!active) return;
    const pressed = (event: MouseEvent) => {
      if (inside.current && !inside.current.contains(event.target as Node)) close();
    };
    document.addEventListener("mousedown", pressed);
    return () => document.removeEventListener("mousedown", pressed);
  }, [inside, active, close]);
}
