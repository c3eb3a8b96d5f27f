import { Dialog } from '../components/Dialog';
import { GlobeIcon, ShieldCheckIcon } from '../components/icons';
import { appVersion, BrandName } from '../components/TitleBar';
import { usePage } from '../state/context';

/** The maker's web address; the only place the page names it. */
export const makerUrl = 'https://zenvora.com.tr';

export function AboutDialog() {
  const { session, window: host } = usePage();
  const close = () => session.closeDialog('about');
  return (
    <Dialog
      title="Yazılım Hakkında"
      size="small"
      onClose={close}
      testId="about"
      footer={
        <button type="button" className="button primary" onClick={close}>
          Kapat
        </button>
      }
    >
      <div className="about-head">
        <ShieldCheckIcon size={36} className="brand-mark" />
        <div>
          <div className="about-name">
            <BrandName />
          </div>
          <div className="muted">{appVersion}</div>
          <div className="muted">Windows Sistem Bakım ve Temizlik Çözümü</div>
        </div>
      </div>
      <div className="tiles compact two">
        <div className="tile">
          <span className="tile-label">Geliştirici</span>
          <strong className="tile-value small">Zenvora Teknoloji</strong>
        </div>
        <div className="tile">
          <span className="tile-label">Resmi Web Sitesi</span>
          <a
            className="tile-value small link"
            href={makerUrl}
            onClick={(event) => {
              event.preventDefault();
              host.openUrl(makerUrl);
            }}
          >
            <GlobeIcon size={13} /> {makerUrl.replace(/^https:\/\//, '')}
          </a>
        </div>
      </div>
      <div className="info-box">
        <ShieldCheckIcon size={20} />
        <div>
          <strong>Güvenlik ve Koruma İlkeleri</strong>
          <ul className="principles">
            <li>
              <b>Korumalı Karantina:</b> Geri alınabilir hedeflerin dosyaları silinmez, karantinaya taşınır; diğer hedefler
              (Geri Dönüşüm Kutusu, yönetici hedefleri, araçların kendi temizlediği önbellekler) kalıcı silinir. Onay penceresi
              her hedefin hangisi olduğunu gösterir.
            </li>
            <li>
              <b>Akıllı Temizlik:</b> Windows'un ve programların yeniden oluşturduğu dosyalar ile kaldırılmış programların
              kalıntıları hedeflenir; her hedef işlemden hemen önce yeniden doğrulanır.
            </li>
            <li>
              <b>Çekirdek Koruması:</b> Windows sistem dosyaları asla silinmez.
            </li>
          </ul>
        </div>
      </div>
    </Dialog>
  );
}
