import type { ReactNode } from 'react';

/** One figure of a tile row: a caption above its value. */
export function Tile({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="tile">
      <span className="tile-label">{label}</span>
      <strong className="tile-value">{children}</strong>
    </div>
  );
}
