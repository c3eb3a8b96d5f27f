import type { CleanRule } from '../types';

export type ScopeKey = 'system' | 'browser' | 'applications' | 'developer';
export type ScanMode = 'recommended' | 'quick' | 'custom';

export interface Scope {
  key: ScopeKey;
  dialogTitle: string;
  description: string;
  chipLabel: string;
}

export const scopes: readonly Scope[] = [
  { key: 'system', dialogTitle: 'Sistem alanları', description: 'Geçici dosyalar ve Windows önbellekleri', chipLabel: 'Sistem' },
  { key: 'browser', dialogTitle: 'Web tarayıcıları', description: 'Edge, Chrome, Firefox ve Brave', chipLabel: 'Tarayıcılar' },
  { key: 'applications', dialogTitle: 'Uygulamalar', description: 'Üçüncü parti uygulama önbellekleri ve eski sürümleri', chipLabel: 'Uygulamalar' },
  { key: 'developer', dialogTitle: 'Geliştirici önbellekleri', description: 'Paket yöneticileri, derleme araçları ve IDE önbellekleri', chipLabel: 'Geliştirici' },
];

export interface ScanModeInfo {
  id: ScanMode;
  label: string;
  description: string;
}

export const scanModes: readonly ScanModeInfo[] = [
  { id: 'recommended', label: 'Önerilen', description: 'Güvenli hedefler ve uygulama kalıntıları' },
  { id: 'quick', label: 'Hızlı', description: 'Windows ve tarayıcı önbellekleri' },
  { id: 'custom', label: 'Özel', description: 'Taranacak alanları siz seçin' },
];

const categoryScopes: Record<string, ScopeKey> = {
  Sistem: 'system',
  Tarayıcı: 'browser',
  Uygulama: 'applications',
  Geliştirici: 'developer',
};

export function scopeOf(category: string): ScopeKey | undefined {
  return categoryScopes[category];
}

/** The default selection of a scan mode: the safe rules, only Windows and browsers in quick mode. */
export function defaultSelection(rules: readonly CleanRule[], mode: ScanMode): Set<string> {
  return new Set(
    rules
      .filter((rule) => rule.defaultSafe)
      .filter((rule) => {
        if (mode !== 'quick') return true;
        const scope = scopeOf(rule.category);
        return scope === 'system' || scope === 'browser';
      })
      .map((rule) => rule.key),
  );
}

export function rulesOfScope(rules: readonly CleanRule[], scope: ScopeKey): CleanRule[] {
  return rules.filter((rule) => scopeOf(rule.category) === scope);
}
