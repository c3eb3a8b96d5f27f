// The service's warnings and errors are "<Turkish sentence>: <cause>", where the cause is often the system's
// own text (English under Wine, an error code, a raw path) or names a Windows part (HKLM, MSIX/AppX). The page
// shows a plain sentence first and keeps the full text one click away, behind "Teknik ayrıntı".

export interface PlainText {
  /** What a home user reads first. */
  plain: string;
  /** The service's whole text, when the plain sentence leaves something out; else null. */
  technical: string | null;
}

// Marks of a text a home user does not read: a path, a registry hive, an error code, a Windows API or part name,
// an English system message.
const technicalMarks: readonly RegExp[] = [
  /[A-Za-z]:\\/, // C:\Users\...
  /\\/, // Local\Packages, \\?\ forms
  /\bHK(LM|CU|CR|U|EY_[A-Z_]+)\b/,
  /\b0x[0-9a-f]+\b/i,
  /\b(MSIX|AppX|WOW64|Uninstall|pipe|backend|API|HRESULT|errno)\b/i,
  /\b\d+-bit\b/,
  /\b[A-Z][a-z]+(?:[A-Z][a-z]*){2,}W?\b/, // FindFirstFileW, GetFileInformationByHandleEx
  /\b(the|is|not|no|file|access|denied|found|error|failed|cannot|unable|invalid|specified|permission|directory|such|operation|system)\b/i,
];

export function isTechnical(text: string): boolean {
  return technicalMarks.some((mark) => mark.test(text));
}

// Openings of the service's own sentences that name Windows parts, each with the plain sentence it stands for.
const knownOpenings: ReadonlyArray<[RegExp, string]> = [
  [/^HK(LM|CU)\b.*okunamadı/, 'Kurulu programların listesinin bir kısmı okunamadı.'],
  [/^MSIX\/AppX envanteri/, 'Microsoft Store uygulamalarının listesi alınamadı.'],
  [/^Windows Installer (envanteri|ürün listesi)/, 'Kurulu programların listesinin bir kısmı okunamadı.'],
  [/^Çalışan uygulama envanteri/, 'Açık programların listesi alınamadı.'],
  [/^Local\\Packages altındaki/, 'Microsoft Store uygulamalarının veri klasörleri okunamadı.'],
  [/^\S+ AppData kökü okunamadı/, 'Uygulama verileri klasörlerinden biri okunamadı.'],
  [/^Karantina kökü okunamadı/, 'Karantina klasörü okunamadı.'],
];

function sentence(text: string): string {
  const trimmed = text.trim().replace(/[;:,]$/, '');
  return /[.!?…]$/.test(trimmed) ? trimmed : `${trimmed}.`;
}

/**
 * Splits a service text into the plain sentence and the technical rest:
 * "Windows Update indirmeleri: 2 dosya kullanımda olduğu için silinemedi." stays as it is;
 * "Firefox önbelleği: bazı dosyalar okunamadı: Access is denied." reads "Firefox önbelleği: bazı dosyalar okunamadı.";
 * "C:\Temp\a.tmp: Erişim engellendi." reads "Bir dosya veya klasör işlenemedi.";
 * "Discord önbelleği: 0x80070005" reads "Discord önbelleği: bir hata oluştu.".
 * The technical text is always the service's whole text, so nothing it said is lost.
 */
export function plainText(text: string): PlainText {
  const whole = text.trim();
  for (const [opening, plain] of knownOpenings) {
    if (opening.test(whole)) return { plain, technical: whole };
  }
  if (!isTechnical(whole)) return { plain: whole, technical: null };
  // The plain opening segments stay; the first technical one and all after it go behind the disclosure.
  const segments = whole.split(/:\s+/);
  const kept: string[] = [];
  for (const segment of segments) {
    if (isTechnical(segment)) break;
    kept.push(segment);
  }
  if (kept.length === 0) return { plain: 'Bir dosya veya klasör işlenemedi.', technical: whole };
  // Only a name is left (a rule or a target), not a sentence with its verb: say that it met an error.
  if (kept.length === 1 && !/(d[ıiuü]|t[ıiuü]|yor)\.?$/.test(kept[0])) {
    return { plain: `${kept[0]}: bir hata oluştu.`, technical: whole };
  }
  return { plain: sentence(kept.join(': ')), technical: whole };
}
