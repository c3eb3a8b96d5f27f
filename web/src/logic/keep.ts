import type { KeepEntry, KeepKind } from '../types';

// The keep list as the page reads it. The service decides what is kept; the
// page only needs to know whether a row it shows is covered already, and to
// name each kind of entry.

export const keepKindLabels: Record<KeepKind, string> = {
  folder: 'Klasör',
  files: 'Dosya deseni',
  rule: 'Kural',
};

/** A Windows path compared as Windows compares it: separators made one, no trailing one, letter case ignored. */
export function comparablePath(path: string): string {
  const unified = path.trim().replace(/\//g, '\\');
  const share = unified.startsWith('\\\\');
  let collapsed = unified.replace(/\\+/g, '\\');
  if (share) collapsed = `\\${collapsed}`;
  if (collapsed.length > 3 && collapsed.endsWith('\\')) collapsed = collapsed.slice(0, -1);
  return collapsed.toLowerCase();
}

/** Whether path is folder itself or lies below it. */
export function isWithin(path: string, folder: string): boolean {
  const p = comparablePath(path);
  const f = comparablePath(folder);
  if (p === f) return true;
  return p.startsWith(f.endsWith('\\') ? f : `${f}\\`);
}

/** The entry that keeps a whole target (its rule, or a folder at or above its path), if one does. */
export function keepingEntry(entries: KeepEntry[], path: string, ruleKey: string): KeepEntry | undefined {
  return entries.find(
    (entry) =>
      (entry.kind === 'rule' && entry.value === ruleKey) || (entry.kind === 'folder' && path !== '' && isWithin(path, entry.value)),
  );
}

/** The reason the service shows beside what an entry keeps. */
export function keepReason(entry: KeepEntry): string {
  switch (entry.kind) {
    case 'folder':
      return `Koruma listesindeki klasör: ${entry.value}`;
    case 'files':
      return `Koruma listesindeki dosya deseni: ${entry.value}`;
    case 'rule':
      return `Koruma listesindeki kural: ${entry.value}`;
  }
}

/** Whether two entries are the same one (folders and patterns ignoring letter case). */
export function sameEntry(a: KeepEntry, b: KeepEntry): boolean {
  if (a.kind !== b.kind) return false;
  return a.kind === 'rule' ? a.value === b.value : comparablePath(a.value) === comparablePath(b.value);
}
