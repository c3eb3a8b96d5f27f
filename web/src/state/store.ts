import { useCallback, useRef, useSyncExternalStore } from 'react';

type Listener = () => void;

/**
 * One state value changed only by events through a pure reducer. Listeners are
 * told after every event that changed the state.
 */
export class Store<S, E> {
  private current: S;
  private readonly listeners = new Set<Listener>();

  constructor(
    private readonly reducer: (state: S, event: E) => S,
    initial: S,
  ) {
    this.current = initial;
  }

  get = (): S => this.current;

  dispatch = (event: E): void => {
    const next = this.reducer(this.current, event);
    if (next === this.current) return;
    this.current = next;
    for (const listener of this.listeners) listener();
  };

  subscribe = (listener: Listener): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };
}

/** A readable value with change notification, as `useSlice` takes it. */
export interface Source<S> {
  get(): S;
  subscribe(listener: Listener): () => void;
}

/** Shallow equality of two records or arrays; for selectors that build a new one each time. */
export function shallowEqual<T>(a: T, b: T): boolean {
  if (Object.is(a, b)) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  const keysA = Object.keys(a);
  if (keysA.length !== Object.keys(b).length) return false;
  return keysA.every((key) => Object.is((a as Record<string, unknown>)[key], (b as Record<string, unknown>)[key]));
}

/**
 * The part of a source's value a component reads. The component re-renders only
 * when that part changes (by `equal`), not on every change of the source.
 */
export function useSlice<S, T>(source: Source<S>, select: (state: S) => T, equal: (a: T, b: T) => boolean = Object.is): T {
  const last = useRef<{ state: S; select: (state: S) => T; value: T } | null>(null);
  const getSnapshot = useCallback(() => {
    const state = source.get();
    const cached = last.current;
    if (cached && cached.state === state && cached.select === select) return cached.value;
    const value = select(state);
    // Keep the earlier value when it is equal, so React sees no change.
    const kept = cached && equal(cached.value, value) ? cached.value : value;
    last.current = { state, select, value: kept };
    return kept;
  }, [source, select, equal]);
  return useSyncExternalStore(source.subscribe, getSnapshot, getSnapshot);
}
