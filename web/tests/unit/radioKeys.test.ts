import { describe, expect, it } from 'vitest';
import { radioTarget } from '../../src/components/radioKeys';

describe('radioTarget', () => {
  it.each([
    ['ArrowRight', 0, 1],
    ['ArrowDown', 1, 2],
    // Past the last choice the arrows wrap to the first, and back.
    ['ArrowRight', 2, 0],
    ['ArrowDown', 2, 0],
    ['ArrowLeft', 0, 2],
    ['ArrowUp', 0, 2],
    ['ArrowLeft', 2, 1],
    ['ArrowUp', 1, 0],
    ['Home', 2, 0],
    ['End', 0, 2],
    // Other keys are left to the page.
    ['Tab', 1, null],
    [' ', 1, null],
    ['Enter', 1, null],
  ])('%p from choice %d of three → %p', (key, index, expected) => {
    expect(radioTarget(key, index, 3)).toBe(expected);
  });

  it('moves nowhere in an empty group', () => {
    expect(radioTarget('ArrowRight', 0, 0)).toBeNull();
  });
});
