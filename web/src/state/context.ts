import { createContext, useContext, useSyncExternalStore } from 'react';
import type { WindowApi } from '../types';
import type { AppState, Controller } from './controller';

export interface PageContext {
  controller: Controller;
  window: WindowApi;
}

export const Page = createContext<PageContext | null>(null);

export function usePage(): PageContext {
  const page = useContext(Page);
  if (!page) throw new Error('page context missing');
  return page;
}

export function useController(): Controller {
  return usePage().controller;
}

export function useAppState(): AppState {
  const controller = useController();
  return useSyncExternalStore(controller.subscribe, controller.getSnapshot);
}
