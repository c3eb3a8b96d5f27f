import { formatCount, formatSize } from './format';

// The Turkish texts the page's workflows show: status lines, notifications,
// progress cards and confirmations. The screens' and dialogs' own labels stay
// in their markup.

/** A notification's title and optional description. */
export interface Note {
  title: string;
  description?: string;
}

/** The texts of a progress card (the clean, a restore, a purge, the AppData cleanup). */
export interface CardText {
  title: string;
  detail: string;
}

export const status = {
  ready: 'Sistem hazır',
  connectionError: 'Bağlantı hatası',
  noTarget: 'Hedef seçilmedi',
  analysing: (withAppData: boolean) => (withAppData ? 'Sistem ve AppData analiz ediliyor' : 'Analiz çalışıyor'),
  analysed: (warnings: number) => (warnings > 0 ? 'Analiz uyarılarla tamamlandı' : 'Analiz tamamlandı'),
  analysisFailed: 'Analiz başarısız',
  analysisCancelled: 'Analiz kullanıcı tarafından iptal edildi',
  planning: (stages: number) => (stages > 1 ? 'Güvenli aşamalar planlanıyor' : 'Temizlik planı hazırlanıyor'),
  planned: (stages: number) =>
    stages === 2 ? 'İki aşamalı temizlik planı hazır' : stages > 2 ? `${stages} aşamalı temizlik planı hazır` : 'Temizlik planı hazır',
  planFailed: 'Temizlik planı hazırlanamadı',
  nothingToClean: 'Temizlenecek dosya kalmadı',
  cleaning: (stages: number) => (stages > 1 ? 'Güvenli temizlik aşamaları çalışıyor' : 'Temizlik çalışıyor'),
  stageRunning: (title: string, index: number, count: number) => `${title} çalışıyor (${index + 1}/${count})`,
  cleaned: (ok: boolean) => (ok ? 'Temizlik tamamlandı' : 'Temizlik kısmen tamamlandı'),
  cleanPartial: 'Temizlik kısmen tamamlandı',
  cleanFailed: 'Temizlik başarısız',
  cleanStopping: 'Temizlik durduruluyor',
  restoring: 'Geri alma çalışıyor',
  restored: 'Geri alma tamamlandı',
  restoreFailed: 'Geri alma başarısız',
  purging: 'Karantina kalıcı olarak siliniyor',
  purged: 'Karantina kalıcı olarak silindi',
  purgeFailed: 'Karantina temizlenemedi',
  purgingAll: 'Karantina kalıcı olarak siliniyor...',
  purgedAll: 'Karantina tamamen silindi',
  appDataPlanning: 'AppData temizleme planı hazırlanıyor',
  appDataPlanned: 'AppData temizleme planı hazır',
  appDataPlanFailed: 'AppData planı hazırlanamadı',
  appDataCleaning: 'AppData temizliği çalışıyor',
  appDataCleaned: (ok: boolean) => (ok ? 'AppData temizliği tamamlandı' : 'AppData temizliği kısmen tamamlandı'),
  appDataFailed: 'AppData temizliği başarısız',
} as const;

export const notes = {
  loadFailed: (error: string): Note => ({ title: 'Bilgiler yüklenemedi', description: error }),

  noTarget: { title: 'Analiz için en az bir hedef seçin.' } as Note,
  ruleAnalysisFailed: (error: string): Note => ({
    title: 'AppData analizi tamamlandı; seçili sistem hedefleri incelenemedi',
    description: error,
  }),
  inventoryFailed: (error: string): Note => ({ title: 'Ana analiz tamamlandı; AppData incelenemedi', description: error }),
  analysisWarnings: (count: number): Note => ({
    title: 'Analiz uyarılarla tamamlandı',
    description: `${count} erişim veya sınıflandırma uyarısı var.`,
  }),
  analysed: (found: { scan?: { bytes: number; files: number }; leftovers?: number }): Note => {
    const parts: string[] = [];
    if (found.scan) parts.push(`${formatSize(found.scan.bytes)} alan ve ${formatCount(found.scan.files)} dosya`);
    if (found.leftovers !== undefined) parts.push(`${formatCount(found.leftovers)} kaldırılmış/eskimiş AppData adayı`);
    return { title: 'Analiz tamamlandı', description: `${parts.join('; ')} bulundu.` };
  },
  analysisFailed: (error: string): Note => ({ title: 'Analiz çalıştırılamadı', description: error }),
  analysisCancelled: { title: 'Analiz iptal edildi', description: 'Hiçbir dosya değiştirilmedi.' } as Note,
  cancelFailed: (error: string): Note => ({ title: 'Arka plan analizi durdurulamadı', description: error }),

  scanFirst: { title: 'Temizlikten önce güncel bir tarama çalıştırın.' } as Note,
  selectForClean: { title: 'Temizlik için en az bir hedef seçin.' } as Note,
  noStages: { title: 'Seçili hedefler planlanamadı', description: 'Hedef listesini yenileyip tekrar analiz edin.' } as Note,
  elevationOff: {
    title: 'Yönetici aşaması için izin kapalı',
    description: 'Yönetici hedeflerini seçimden çıkarıp yeniden deneyin.',
  } as Note,
  planFailed: (error: string): Note => ({ title: 'Temizlik planı hazırlanamadı', description: error }),
  nothingToClean: {
    title: 'Temizlenecek dosya kalmadı',
    description: 'Seçili hedeflerde analizden bu yana temizlenecek dosya bulunmadı; hiçbir şey değiştirilmedi.',
  } as Note,
  cleanPartial: (detail: string | undefined): Note => ({
    title: 'Temizlik kısmen tamamlandı',
    description: detail ?? 'Bazı işlemler başarısız oldu.',
  }),
  cleanFailed: (message: string): Note => ({ title: 'Temizlik çalıştırılamadı', description: message }),
  cleanStopping: {
    title: 'Temizlik durduruluyor',
    description: 'İşlenmekte olan dosyadan sonra durur; karantinaya taşınanlar geri alınabilir kalır.',
  } as Note,
  cleanStopFailed: (error: string): Note => ({ title: 'Temizlik durdurulamadı', description: error }),

  restored: { title: 'Temizlik geri alındı', description: 'Karantinadaki dosyalar eski konumlarına taşındı.' } as Note,
  restorePartial: (warning: string | undefined): Note => ({
    title: 'Geri alma kısmen tamamlandı',
    description: warning ?? 'Bazı dosyalar geri alınamadı.',
  }),
  restoreFailed: (error: string): Note => ({ title: 'Geri alma çalıştırılamadı', description: error }),
  purged: (freedBytes: number): Note => ({ title: 'Karantina temizlendi', description: `${formatSize(freedBytes)} alan açıldı.` }),
  purgePartial: (warning: string | undefined): Note => ({
    title: 'Karantina kısmen temizlendi',
    description: warning ?? 'Bazı dosyalar silinemedi.',
  }),
  purgeFailed: { title: 'Karantina temizlenemedi' } as Note,
  orphanPurgeFailed: (error: string): Note => ({ title: 'Bozuk kayıt silinemedi', description: error }),
  nothingToPurge: { title: 'Temizlenecek karantina kaydı bulunamadı.' } as Note,
  purgedAll: (freedBytes: number): Note => ({
    title: 'Karantina başarıyla temizlendi',
    description: `${formatSize(freedBytes)} disk alanı açıldı.`,
  }),
  purgeAllPartial: (failures: number): Note => ({ title: 'Karantina kısmen temizlendi', description: `${failures} kayıt silinemedi.` }),

  noHistory: { title: 'Silinecek temizlik geçmişi yok.' } as Note,
  historyCleared: (withQuarantine: boolean): Note => ({
    title: withQuarantine ? 'Karantina ve temizlik geçmişi tamamen temizlendi' : 'Temizlik geçmişi silindi',
  }),
  historyClearFailed: (withQuarantine: boolean, error: string): Note => ({
    title: withQuarantine ? 'İşlem tamamlanamadı' : 'Temizlik geçmişi silinemedi',
    description: error,
  }),

  selectAppData: { title: 'Temizlemek için en az bir etkin AppData hedefi seçin.' } as Note,
  appDataPlanFailed: (error: string): Note => ({ title: 'AppData temizleme planı hazırlanamadı', description: error }),
  appDataCleaned: (freedBytes: number, quarantinedBytes: number): Note => {
    // Only what happened: no "0 B karantinaya taşındı" beside a pure cache clean.
    const parts: string[] = [];
    if (freedBytes > 0 || quarantinedBytes === 0) parts.push(`${formatSize(freedBytes)} alan açıldı`);
    if (quarantinedBytes > 0) parts.push(`${formatSize(quarantinedBytes)} karantinaya taşındı, geri alınabilir`);
    return { title: 'AppData temizliği tamamlandı', description: `${parts.join('; ')}.` };
  },
  appDataPartial: (warning: string | undefined): Note => ({
    title: 'AppData temizliği kısmen tamamlandı',
    description: warning ?? 'Bazı hedefler işlenemedi.',
  }),
  appDataFailed: (error: string): Note => ({ title: 'AppData temizliği çalıştırılamadı', description: error }),
} as const;

export const cards = {
  cleanPreparing: { title: 'Temizlik hazırlanıyor', detail: 'Seçilen hedefler değişikliğe karşı son kez doğrulanıyor.' },
  stageChecking: (stageTitle: string): CardText => ({
    title: `${stageTitle} doğrulanıyor`,
    detail: 'Dosya yolları ve güvenlik kuralları işlemden hemen önce yeniden kontrol ediliyor.',
  }),
  userStageRunning: {
    title: 'Kullanıcı hedefleri temizleniyor',
    detail: 'Geri alınabilir hedefler karantinaya taşınıyor, diğerleri kalıcı siliniyor; kilitli dosyalar atlanıyor.',
  },
  adminStageRunning: {
    title: 'Windows temizliği uygulanıyor',
    detail: 'Yönetici izni verilen sistem hedefleri Windows kurallarıyla temizleniyor.',
  },
  cleanFinalizing: {
    title: 'Temizlik sonucu doğrulanıyor',
    detail: 'Gerçek açılan alan ve geri alınabilir karantina kaydı hesaplanıyor.',
  },
  restoring: { title: 'Dosyalar geri getiriliyor', detail: 'Karantinadaki dosyalar doğrulanıp eski konumlarına taşınıyor.' },
  restoreFinalizing: { title: 'Geri alma doğrulanıyor', detail: 'Dosya konumları ve karantina kaydı güncelleniyor.' },
  purging: { title: 'Disk alanı boşaltılıyor', detail: 'Doğrulanmış karantina dosyaları kalıcı olarak kaldırılıyor.' },
  purgeFinalizing: { title: 'Boş alan doğrulanıyor', detail: 'Gerçek disk kazanımı ölçülüp geçmiş kaydı güncelleniyor.' },
  purgingAll: { title: 'Tüm karantina temizleniyor', detail: 'Karantinadaki tüm dosyalar kalıcı olarak siliniyor.' },
  purgeAllFinalizing: { title: 'Boş alan doğrulanıyor', detail: 'Karantina deposu sıfırlandı.' },
  appDataCleaning: (quarantines: boolean): CardText => ({
    title: 'Uygulama verileri işleniyor',
    detail: quarantines
      ? 'Kaldırılmış uygulama artıkları güvenli karantinaya taşınıyor.'
      : 'Doğrulanmış uygulama önbellekleri temizleniyor.',
  }),
  appDataFinalizing: { title: 'Temizlik sonucu doğrulanıyor', detail: 'Açılan alan ve karantinaya taşınan veri ölçülüyor.' },
} as const;

export const batches = {
  targets: (count: number) => `${count} hedef`,
  stage: (index: number, count: number) => `${index + 1}/${count} işlem grubu`,
  restore: 'Geri alma işlemi',
  quarantine: 'Karantina temizliği',
  appData: (count: number) => `${count} uygulama hedefi`,
} as const;

export const failures = {
  stageChanged: (stageTitle: string) => `${stageTitle} hedefleri önizlemeden sonra değişti; planı yeniden gözden geçirin.`,
  stageFailed: (stageTitle: string | undefined, error: string) => `${stageTitle ?? 'Temizlik aşaması'} tamamlanamadı: ${error}`,
  stagesNotRun: (count: number) => `Temizlik durdurulduğu için ${count} aşama çalıştırılmadı.`,
  ruleAnalysisWarning: (error: string) => `Seçili sistem hedefleri incelenemedi: ${error}`,
  inventoryWarning: (error: string) => `AppData incelenemedi: ${error}`,
} as const;

/** The confirmation dialogs that guard the destructive operations. */
export const confirmations = {
  clearHistory: {
    title: 'Temizlik geçmişini sil',
    description: 'Kayıtlı temizlik geçmişi bu cihazdan kaldırılacak.',
    summary: 'Aktif karantina bulunmadığı doğrulandı. Bu işlem yalnızca geçmiş raporlarını siler.',
    confirmLabel: 'Geçmişi sil',
  },
  clearHistoryWithQuarantine: (totalBytes: number) => ({
    title: 'Karantina ve Geçmişi Temizle',
    description: `${formatSize(totalBytes)} karantina verisi ve tüm temizlik geçmişi kalıcı olarak silinecek.`,
    summary: 'Aktif karantina kayıtları varken geçmiş tek başına silinemez. Her iki alan da tamamen temizlenecektir.',
    confirmLabel: 'Tümünü Temizle',
  }),
  purgeAll: (totalBytes: number) => ({
    title: 'Tüm karantinayı temizle',
    description: `${formatSize(totalBytes)} boyutundaki tüm karantina verileri kalıcı silinecek.`,
    summary: 'Bu işlemden sonra disk alanı tamamen boşaltılır ancak bu dosyaları geri getiremezsiniz.',
    confirmLabel: 'Tümünü Temizle',
  }),
  purgeOrphan: (jobBytes: number | undefined, files: number | undefined) => ({
    title: 'Bozuk karantina kaydını sil',
    description: `${files !== undefined ? `${formatCount(files)} dosya` : 'Bu kayıttaki dosyalar'}${
      jobBytes !== undefined ? ` (${formatSize(jobBytes)})` : ''
    } kalıcı olarak silinecek.`,
    summary:
      'Bu dosyaların kaydı bozuk olduğu için nereden geldikleri bilinmiyor; geri alınamazlar. Silinen dosyalar geri getirilemez.',
    confirmLabel: 'Kalıcı olarak sil',
  }),
  purgeJob: (jobBytes: number | undefined) => ({
    title: 'Disk alanını şimdi boşalt',
    description: `${jobBytes !== undefined ? formatSize(jobBytes) : 'Seçili veri'} karantinadan kalıcı olarak silinecek.`,
    summary: 'Bu işlemden sonra alan gerçekten boşalır ancak bu dosyaları geri getiremezsiniz.',
    confirmLabel: 'Alanı boşalt',
  }),
} as const;
