// The retention review's lists: read on mount and again on request. The
// chosen clients are kept only among those still due in the newest answer;
// an answer that comes after the view has gone is dropped.
import { useCallback, useEffect, useState } from "react";

import { api } from "../../backend/api";
import { failureText } from "../../backend/bridge";
import { useMounted } from "../../state/loaded";

export interface ReviewAnswer {
  months: number;
  clients: {
    id: number;
    first_name: string | null;
    last_name: string | null;
    last_session_at: string | null;
    since: string;
    session_count: number;
    sample: boolean;
  }[];
  kept: { id: number; first_name: string | null; last_name: string | null; kept_until: string }[];
}

export interface ReviewLists {
  /** Null until the first answer. */
  review: ReviewAnswer | null;
  /** A failed read, or a failed action the view reports here. */
  error: string | null;
  setError: (text: string | null) => void;
  /** Chosen ids in the order they were chosen. */
  chosen: number[];
  setChosen: (update: number[] | ((was: number[]) => number[])) => void;
  reload: () => Promise<void>;
}

export function useReview(): ReviewLists {
  const [review, setReview] = useState<ReviewAnswer | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [chosen, setChosen] = useState<number[]>([]);
  const mounted = useMounted();

  const reload = useCallback(async () => {
    try {
      const answer = (await api.retentionReview()) as ReviewAnswer;
      if (!mounted()) return;
      setReview(answer);
      const due = new Set(answer.clients.map((client) => client.id));
      setChosen((was) => was.filter((id) => due.has(id)));
    } catch (failure) {
      if (mounted()) setError(failureText(failure));
    }
  }, [mounted]);

  useEffect(() => {
    void reload();
  }, [reload]);

  return { review, error, setError, chosen, setChosen, reload };
}
