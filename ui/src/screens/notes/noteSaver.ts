// The saving of one open note: draft saves after a quiet time, commits on
// request, and one queue in which every save and commit step runs after the
// one before it, in the order asked for. A step sends the whole text that is
// current when it runs, so a slow or failed save never loses a keystroke:
// the next step sends everything typed meanwhile.

export const NOTE_DRAFT_DELAY_MS = 500;
export const NOTE_COMMIT_INTERVAL_MS = 300_000;
/** How long an editor that handed over its text stays closed to typing when
 * the lock that asked for it does not come. */
export const NOTE_HANDOVER_HOLD_MS = 10_000;

export type NoteSaveState = { kind: "idle" } | { kind: "saving" } | { kind: "saved" } | { kind: "error"; error: string };

export interface NoteBackend {
  /** Stores `body` as the note's draft. */
  saveDraft(id: number, body: string): Promise<unknown>;
  /** Commits the note's draft; true when the saved note changed. */
  commit(id: number): Promise<unknown>;
}

export interface NoteSaverOptions {
  id: number;
  /** The body the editor was opened with: the backend's text. */
  body: string;
  backend: NoteBackend;
  /** Reads the editor's current Markdown (called only when a save needs it,
   * so typing does not write the whole note on every keystroke). */
  read: () => string;
  onState: (state: NoteSaveState) => void;
  /** Runs after a commit that changed the stored note. */
  onSaved: () => void;
  /** Closes the editor to typing (true) and opens it again (false). */
  onHold?: (held: boolean) => void;
}

/** Every saver whose editor is open, for the handover before a lock. */
const openSavers = new Set<NoteSaver>();

/** The application is about to lock: every open editor stops taking typing
 * and saves its text as a draft at once. Resolves when each of those saves
 * has ended (failed ones included). */
export function handOverOpenNotes(): Promise<void> {
  return Promise.all(Array.from(openSavers, (saver) => saver.handOver())).then(() => undefined);
}

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export class NoteSaver {
  private readonly options: NoteSaverOptions;
  private current: string;
  private lastSaved: string;
  private dirty = false;
  private draftTimer: ReturnType<typeof setTimeout> | null = null;
  private commitTimer: ReturnType<typeof setInterval> | null = null;
  private holdTimer: ReturnType<typeof setTimeout> | null = null;
  private queue: Promise<void> = Promise.resolve();
  private closed = false;

  constructor(options: NoteSaverOptions) {
    this.options = options;
    this.current = options.body;
    this.lastSaved = options.body;
    this.commitTimer = setInterval(() => void this.commit(), NOTE_COMMIT_INTERVAL_MS);
    openSavers.add(this);
  }

  /** The document changed: its Markdown is current from now on, and the
   * draft is saved after NOTE_DRAFT_DELAY_MS of quiet. */
  change(): void {
    if (this.closed) return;
    this.dirty = true;
    if (this.draftTimer) clearTimeout(this.draftTimer);
    this.draftTimer = setTimeout(() => void this.saveDraft(), NOTE_DRAFT_DELAY_MS);
  }

  /** The Markdown as the editor holds it now. */
  currentMarkdown(): string {
    if (this.dirty) {
      this.current = this.options.read();
      this.dirty = false;
    }
    return this.current;
  }

  /** Saves the draft unless the text is what was last saved; resolves when
   * the queue has run up to and including that save. */
  saveDraft(): Promise<void> {
    if (this.draftTimer) {
      clearTimeout(this.draftTimer);
      this.draftTimer = null;
    }
    if (this.currentMarkdown() === this.lastSaved) return this.queue;
    this.options.onState({ kind: "saving" });
    return this.enqueue(async () => {
      const body = this.currentMarkdown();
      if (body === this.lastSaved) {
        this.options.onState({ kind: "saved" });
        return;
      }
      try {
        await this.options.backend.saveDraft(this.options.id, body);
        this.lastSaved = body;
        this.options.onState({ kind: "saved" });
      } catch (error) {
        this.options.onState({ kind: "error", error: errorText(error) });
      }
    });
  }

  /** Saves the draft, then commits it; the saved callback runs when the
   * commit changed the stored note. A failed commit is silent: the backend
   * commits every draft at the next lock or unlock. */
  commit(): Promise<void> {
    void this.saveDraft();
    return this.enqueue(async () => {
      try {
        const changed = await this.options.backend.commit(this.options.id);
        if (changed === true) this.options.onSaved();
      } catch {
        // The draft stays stored; nothing to show.
      }
    });
  }

  /** Hands the text over before a lock: the editor takes no more typing
   * (so nothing typed after this save is lost to the lock) and the draft is
   * saved now. The editor opens again after NOTE_HANDOVER_HOLD_MS if it is
   * still there, that is, if no lock came. */
  handOver(): Promise<void> {
    if (this.closed) return this.queue;
    this.options.onHold?.(true);
    if (this.holdTimer) clearTimeout(this.holdTimer);
    this.holdTimer = setTimeout(() => {
      this.holdTimer = null;
      if (!this.closed) this.options.onHold?.(false);
    }, NOTE_HANDOVER_HOLD_MS);
    return this.saveDraft();
  }

  /** The editor closes: no more periodic commits, one last commit (which
   * saves any newer draft first); queued steps finish on their own. */
  close(): Promise<void> {
    openSavers.delete(this);
    if (this.commitTimer) clearInterval(this.commitTimer);
    this.commitTimer = null;
    if (this.holdTimer) clearTimeout(this.holdTimer);
    this.holdTimer = null;
    const last = this.commit();
    this.closed = true;
    return last;
  }

  private enqueue(step: () => Promise<void>): Promise<void> {
    this.queue = this.queue.then(step, step);
    return this.queue;
  }
}
