// What the frame offers the pages it shows.

import type { Api, ApiResult } from './api';
import type { Appearance, ResolvedTheme } from './appearance';
import type { Config, DoubleBlock, DragBlock, MacroStatus, PageName, Prefs } from './config';

export type FormUpdate =
  // The whole form; with `since` (the form when the command that gave it was sent), the
  // members the user has changed since keep the user's values.
  | { config: Config; since?: Config }
  | { drag: Partial<DragBlock> }
  | { double: Partial<DoubleBlock> }
  | { toggleKey: string };

export interface ShellControls {
  // null in preview mode: every native action is disabled or without effect.
  api: Api | null;
  preview: boolean;
  page: PageName;
  navigate(page: PageName): void;
  macroStatus: MacroStatus;
  form: Config;
  dirty: boolean;
  busy: boolean;
  // In the program, until the saved settings have been read: nothing may save, export or
  // replace the form, which still holds the page's defaults. Never in preview mode.
  settingsPending: boolean;
  // What the form shows meanwhile: that it is loading, or why the read failed.
  settingsStatus: string;
  // The same for the preferences: the switches stay off until they have been read.
  prefsPending: boolean;
  prefs: Prefs;
  appearance: Appearance;
  theme: ResolvedTheme;
  updateForm(update: FormUpdate): void;
  updatePrefs(change: Partial<Prefs>): void;
  updateAppearance(change: Partial<Appearance>): void;
  showToast(text: string): void;
  // Runs an action with the busy flag; a failure becomes the toast.
  runBusy(action: () => Promise<unknown>): Promise<void>;
  // Throws the failure's text; adopts the engine state a success carries.
  applyResult(result: ApiResult): void;
  saveSettings(): Promise<void>;
}

export interface PageProps {
  shell: ShellControls;
}
