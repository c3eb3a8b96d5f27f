import type { ReactNode } from 'react';
import { Dialog } from '../components/Dialog';
import { ArchiveIcon, SparkleIcon, TrashIcon } from '../components/icons';
import { Row } from '../components/Row';
import { formatCount, formatSize } from '../format';
import { plannedFates, workflowSteps, type FateTotals, type PlannedTarget } from '../logic/stages';
import { usePageState, useSession } from '../state/context';
import { Tile } from '../components/Tile';

/**
 * The confirmation of a planned clean: what goes into quarantine and what is
 * deleted for good, each with its size and count, and every target by name.
 */
export function CleanConfirmDialog() {
  const session = useSession();
  const workflow = usePageState((state) => (state.clean.phase === 'confirming' ? state.clean.workflow : null));
  if (!workflow) return null;
  const { quarantine, permanent } = plannedFates(workflow);
  const steps = workflowSteps(workflow);
  const hasAdmin = workflow.stages.some((stage) => stage.kind === 'admin');
  const targets = quarantine.targets.length + permanent.targets.length;
  return (
    <Dialog
      title="Temizlik Onayı"
      description="Aşağıdaki hedefler, işlemden hemen önce yeniden doğrulanarak temizlenecek."
      icon={<SparkleIcon size={20} />}
      onClose={() => session.declineClean()}
      testId="clean-confirm"
      footer={
        <>
          <button type="button" className="button secondary" onClick={() => session.declineClean()}>
            Vazgeç
          </button>
          <button type="button" className="button primary" disabled={targets === 0} onClick={() => void session.runClean()}>
            Temizliği Başlat
          </button>
        </>
      }
    >
      <div className="tiles compact">
        <Tile label="Hemen açılacak alan">{formatSize(permanent.bytes)}</Tile>
        <Tile label="Karantinaya taşınacak">{formatSize(quarantine.bytes)}</Tile>
        <Tile label="Aşama">{steps > 1 ? `${steps} Aşamalı` : 'Standart'}</Tile>
      </div>
      <div className="confirm-parts scroll" role="region" aria-label="Temizlenecek hedefler" tabIndex={0}>
        <FatePart fate="permanent" part={permanent} />
        <FatePart fate="quarantine" part={quarantine} />
      </div>
      {hasAdmin && <p className="section-note">Yönetici hedefleri için Windows sizden izin isteyebilir.</p>}
    </Dialog>
  );
}

const fateTexts: Record<PlannedTarget['fate'], { icon: ReactNode; title: string; text: string }> = {
  permanent: { icon: <TrashIcon size={18} />, title: 'Kalıcı silinecek', text: 'Geri alınamaz; alan hemen açılır.' },
  quarantine: {
    icon: <ArchiveIcon size={18} />,
    title: 'Karantinaya taşınacak',
    text: 'Geri alınabilir. Dosyalar aynı diskte bekler; alan, karantina boşaltılınca açılır.',
  },
};

function FatePart({ fate, part }: { fate: PlannedTarget['fate']; part: FateTotals }) {
  if (part.targets.length === 0) return null;
  const { icon, title, text } = fateTexts[fate];
  return (
    <section className="fate-part" data-testid={`confirm-${fate}`}>
      <header>
        {icon}
        <div>
          <strong>
            {title}: {formatSize(part.bytes)} · {formatCount(part.files)} dosya
          </strong>
          <span className="muted">{text}</span>
        </div>
      </header>
      <ul className="rows">
        {part.targets.map((target, index) => (
          <Row
            key={`${target.path}-${index}`}
            name={target.name}
            path={target.path}
            sub={
              <>
                {formatCount(target.files)} dosya{target.requiresAdmin ? ' · Yönetici izni' : ''}
              </>
            }
            bytes={target.bytes}
          />
        ))}
      </ul>
    </section>
  );
}
