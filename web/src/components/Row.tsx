import type { ReactNode } from 'react';
import { formatSize } from '../format';

/**
 * One target of a list: its name with a line about it, its size, then what
 * follows (a fate badge, a button). `path` shows when the pointer rests on the
 * name; `beforeSize` stands between the name and the size.
 */
export function Row({
  name,
  path,
  sub,
  bytes,
  className,
  beforeSize,
  children,
}: {
  name: string;
  path?: string;
  sub: ReactNode;
  bytes: number;
  className?: string;
  beforeSize?: ReactNode;
  children?: ReactNode;
}) {
  return (
    <li className={className ? `row ${className}` : 'row'}>
      <div className="row-main" title={path}>
        <span className="row-title">{name}</span>
        <span className="row-sub">{sub}</span>
      </div>
      {beforeSize}
      <span className="row-size">{formatSize(bytes)}</span>
      {children}
    </li>
  );
}
