// The tutorial's controller. A placeholder until the tutorial is built: `start` does
// nothing and there is no overlay.

import type { ReactNode } from 'react';
import type { PageName } from '../config';

export interface TutorialController {
  start(): void;
  overlay: ReactNode;
}

export function useTutorial(_navigate: (page: PageName) => void): TutorialController {
  return { start: () => undefined, overlay: null };
}
