import type { KeyboardEvent } from 'react';

// Arrow keys inside a radio group: Left and Up pick the previous choice, Right and Down the next, wrapping
// around; Home and End pick the first and the last. Only the checked choice is in the tab order.

/** The index the key moves to from index among count choices, or null when the key is not one of the group's. */
export function radioTarget(key: string, index: number, count: number): number | null {
  if (count === 0) return null;
  switch (key) {
    case 'ArrowLeft':
    case 'ArrowUp':
      return (index - 1 + count) % count;
    case 'ArrowRight':
    case 'ArrowDown':
      return (index + 1) % count;
    case 'Home':
      return 0;
    case 'End':
      return count - 1;
    default:
      return null;
  }
}

/** Props for the choice at index of a radio group whose choices are ids; select checks the one moved to. */
export function radioProps<T>(ids: readonly T[], checked: T, index: number, select: (id: T) => void) {
  return {
    tabIndex: ids[index] === checked || (!ids.includes(checked) && index === 0) ? 0 : -1,
    onKeyDown: (event: KeyboardEvent<HTMLElement>) => {
      const target = radioTarget(event.key, index, ids.length);
      if (target === null) return;
      event.preventDefault();
      select(ids[target]);
      const group = event.currentTarget.closest('[role="radiogroup"]');
      group?.querySelectorAll<HTMLElement>('[role="radio"]')[target]?.focus();
    },
  };
}
