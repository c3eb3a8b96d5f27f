import { SearchIcon } from './icons';

/** A search field whose placeholder also names it for screen readers. */
export function SearchBox({
  label,
  value,
  onChange,
  wide = false,
}: {
  label: string;
  value: string;
  onChange: (value: string) => void;
  wide?: boolean;
}) {
  return (
    <label className={wide ? 'search wide' : 'search'}>
      <SearchIcon size={14} />
      <input
        type="search"
        placeholder={label}
        aria-label={label}
        value={value}
        onChange={(event) => onChange(event.target.value)}
      />
    </label>
  );
}
