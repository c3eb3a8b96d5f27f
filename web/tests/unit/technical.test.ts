import { describe, expect, it } from 'vitest';
import { isTechnical, plainText } from '../../src/logic/technical';

describe('service texts read plain first, with the technical rest behind the disclosure', () => {
  const cases: Array<[string, string, string, boolean]> = [
    // name, service text, plain sentence, whether the whole text is kept behind "Teknik ayrıntı"
    ['a plain sentence stays as it is', 'Windows Update indirmeleri: 2 dosya kullanımda olduğu için silinemedi.', 'Windows Update indirmeleri: 2 dosya kullanımda olduğu için silinemedi.', false],
    ['an English system message after a plain sentence', 'Firefox önbelleği: bazı dosyalar okunamadı: Access is denied.', 'Firefox önbelleği: bazı dosyalar okunamadı.', true],
    ['a registry view that could not be read', 'HKLM 32-bit Uninstall okunamadı: File not found.', 'Kurulu programların listesinin bir kısmı okunamadı.', true],
    ['the store apps list', 'MSIX/AppX envanteri alınamadı: komut reddedildi', 'Microsoft Store uygulamalarının listesi alınamadı.', true],
    ['a raw path first', 'C:\\Users\\Deniz\\AppData\\Local\\Temp\\a.tmp: Erişim engellendi.', 'Bir dosya veya klasör işlenemedi.', true],
    ['only a rule name before an error code', 'Discord önbelleği: 0x80070005', 'Discord önbelleği: bir hata oluştu.', true],
    ['a sentence without a closing stop gets one', 'Karantina kaydı silinemedi: The system cannot find the file specified.', 'Karantina kaydı silinemedi.', true],
    ['an API name', 'Klasör okunamadı: FindFirstFileW başarısız', 'Klasör okunamadı.', true],
    ['an AppData root', 'Roaming AppData kökü okunamadı: Erişim engellendi.', 'Uygulama verileri klasörlerinden biri okunamadı.', true],
  ];
  it.each(cases)('%s', (_name, text, plain, kept) => {
    const result = plainText(text);
    expect(result.plain).toBe(plain);
    expect(result.technical).toBe(kept ? text : null);
  });

  it('leaves product names and plain Turkish alone', () => {
    for (const text of ['NuGet önbelleği', 'GameLauncher', 'Temizlik kullanıcı isteğiyle durduruldu; 2 hedef işlenmedi.', 'Geri Dönüşüm Kutusu']) {
      expect(isTechnical(text), text).toBe(false);
    }
  });
});
