import type { ScanMode } from './scopes';

export type ThemeId = 'current' | 'light' | 'zeon';

export const settingKeys = {
  theme: 'zenvora-cleaner-theme',
  scanMode: 'zenvora-cleaner-lite-scan-mode',
  includeAppData: 'zenvora-cleaner-include-appdata',
} as const;

export interface StoredSettings {
  theme: ThemeId;
  scanMode: ScanMode;
  includeAppData: boolean;
}

type Storage = Pick<globalThis.Storage, 'getItem' | 'setItem'>;

function read(storage: Storage | undefined, key: string): string | null {
  try {
    return storage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function loadSettings(storage: Storage | undefined): StoredSettings {
  const theme = read(storage, settingKeys.theme);
  const mode = read(storage, settingKeys.scanMode);
  return {
    theme: theme === 'current' || theme === 'light' || theme === 'zeon' ? theme : 'zeon',
    scanMode: mode === 'recommended' || mode === 'quick' || mode === 'custom' ? mode : 'recommended',
    includeAppData: read(storage, settingKeys.includeAppData) !== 'false',
  };
}

export function saveSetting(storage: Storage | undefined, key: string, value: string): void {
  try {
    storage?.setItem(key, value);
  } catch {
    // Storage can be unavailable (private profiles, quota); the choice then lasts for this window only.
  }
}
