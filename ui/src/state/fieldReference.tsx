// The field reference around every view after unlock: the name, hint,
// guidance and example of each record field, and the bin period. A built-in
// text is shown in the page's language for as long as it equals its en-GB
// copy; a text the user wrote shows as typed in every language.
import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";

import { api } from "../backend/api";
import type { FieldReferenceEntry } from "../backend/types";
import { texts } from "../i18n/texts";
import { fieldNameText } from "../lib/naming";
import TEXTS from "virtual:locale-texts";
import { useMounted } from "./loaded";

const enGB = TEXTS["en-GB"];

/** The bin period until the backend first answers, and outside a provider. */
export const DEFAULT_BIN_DAYS = 30;

const TEXT_PARTS = ["label", "hint", "guidance", "example"] as const;
type TextPart = (typeof TEXT_PARTS)[number];

export interface FieldProps {
  label: string;
  hint?: string;
  info?: { guidance: string | null; example: string | null };
}

export interface FieldReference {
  refs: FieldReferenceEntry[];
  binDays: number;
  reload: () => void;
  fieldProps: (field: string, fallback?: string) => FieldProps;
  fieldName: (table: string, column: string) => string;
}

type Texts = Record<string, unknown>;

function builtIn(table: string, column: string): Texts | null {
  const refs = (enGB as Texts).fieldRef as Record<string, Record<string, Texts>> | undefined;
  return refs?.[table]?.[column] ?? null;
}

function builtInGroupKey(group: string): string | null {
  const groups = ((enGB as Texts).fieldGroups ?? {}) as Record<string, string>;
  return Object.keys(groups).find((key) => groups[key] === group) ?? null;
}

function inLanguage(key: string, value: string): string {
  return texts.exists(key) ? (texts.t(key) as string) : value;
}

/** The entries as the page shows them in its current language. */
export function translateFieldReference(entries: FieldReferenceEntry[]): FieldReferenceEntry[] {
  return entries.map((entry) => {
    const dot = entry.field.indexOf(".");
    const table = dot < 0 ? entry.field : entry.field.slice(0, dot);
    const column = dot < 0 ? "" : entry.field.slice(dot + 1);
    const english = builtIn(table, column);
    const shown: FieldReferenceEntry = { ...entry };
    for (const part of TEXT_PARTS) {
      const value = entry[part];
      if (value !== null && english !== null && english[part] === value) {
        (shown as Record<TextPart, string | null>)[part] = inLanguage(`fieldRef.${table}.${column}.${part}`, value);
      }
    }
    const groupKey = builtInGroupKey(entry.group);
    if (groupKey !== null) shown.group = inLanguage(`fieldGroups.${groupKey}`, entry.group);
    return shown;
  });
}

function fieldPropsOf(refs: FieldReferenceEntry[], field: string, fallback?: string): FieldProps {
  const entry = refs.find((ref) => ref.field === field);
  if (!entry) return { label: fallback ?? field };
  return {
    label: entry.label,
    ...(entry.hint !== null ? { hint: entry.hint } : {}),
    info: { guidance: entry.guidance, example: entry.example },
  };
}

function fieldNameOf(refs: FieldReferenceEntry[], table: string, column: string): string {
  return refs.find((ref) => ref.field === `${table}.${column}`)?.label ?? fieldNameText(column);
}

const OUTSIDE: FieldReference = {
  refs: [],
  binDays: DEFAULT_BIN_DAYS,
  reload: () => undefined,
  fieldProps: (field, fallback) => ({ label: fallback ?? field }),
  fieldName: (_table, column) => fieldNameText(column),
};

const FieldReferenceContext = createContext<FieldReference>(OUTSIDE);

export function FieldReferenceProvider({ children }: { children: ReactNode }) {
  const { i18n } = useTranslation();
  const [raw, setRaw] = useState<FieldReferenceEntry[]>([]);
  const [binDays, setBinDays] = useState(DEFAULT_BIN_DAYS);
  const mounted = useMounted();

  // Both are read together; a failure leaves what was there.
  const reload = useCallback(() => {
    Promise.all([api.fieldReference(), api.binDays()]).then(
      ([entries, days]) => {
        if (!mounted()) return;
        setRaw(entries);
        setBinDays(days);
      },
      () => undefined,
    );
  }, []);

  useEffect(() => {
    reload();
  }, [reload]);

  const value = useMemo<FieldReference>(() => {
    const refs = translateFieldReference(raw);
    return {
      refs,
      binDays,
      reload,
      fieldProps: (field, fallback) => fieldPropsOf(refs, field, fallback),
      fieldName: (table, column) => fieldNameOf(refs, table, column),
    };
    // The language is a dependency: the entries are translated again when it changes.
  }, [raw, binDays, reload, i18n.language]);

  return <FieldReferenceContext.Provider value={value}>{children}</FieldReferenceContext.Provider>;
}

export function useFieldReference(): FieldReference {
  return useContext(FieldReferenceContext);
}
