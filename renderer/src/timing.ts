// The duration fields of the two macros with their valid ranges (the native checks' ranges).

import type { DoubleBlock, DragBlock } from './config';

export interface TimingSpec<Block> {
  member: keyof Block & string;
  label: string;
  min: number;
  max: number;
  help: string;
}

export const DRAG_TIMINGS: readonly TimingSpec<DragBlock>[] = [
  {
    member: 'delayMs',
    label: 'Drag delay',
    min: 0,
    max: 500,
    help: 'Time between scroll and pressing the drag input.',
  },
  {
    member: 'settleMs',
    label: 'Release cooldown',
    min: 0,
    max: 200,
    help: 'Minimum pause before another drag can start.',
  },
];

export const DOUBLE_TIMINGS: readonly TimingSpec<DoubleBlock>[] = [
  {
    member: 'keyHoldMs',
    label: 'Key hold',
    min: 1,
    max: 500,
    help: 'Length of each edit and confirm key press.',
  },
  {
    member: 'editDelayMs',
    label: 'Edit to selection',
    min: 0,
    max: 1000,
    help: 'Wait after opening each edit.',
  },
  {
    member: 'selectHoldMs',
    label: 'Selection hold',
    min: 1,
    max: 500,
    help: 'How long the selection input stays down.',
  },
  {
    member: 'confirmDelayMs',
    label: 'Confirm delay',
    min: 0,
    max: 1000,
    help: 'Wait after releasing selection, before continuing.',
  },
  {
    member: 'betweenEditsMs',
    label: 'Between edits',
    min: 0,
    max: 1000,
    help: 'Additional pause before the second edit begins.',
  },
  {
    member: 'cooldownMs',
    label: 'Sequence cooldown',
    min: 20,
    max: 2000,
    help: 'Minimum gap between complete double edits.',
  },
];

// Shown in the timing check's disclosure rather than with the other fields.
export const LATENESS_TIMING: TimingSpec<DoubleBlock> = {
  member: 'maxLatenessMs',
  label: 'Lateness limit',
  min: 5,
  max: 100,
  help: 'Stops a sequence if an input misses its scheduled time by more than this limit.',
};

// The planned length of one double-edit cycle for these values.
export function sequenceLength(d: DoubleBlock): number {
  const confirmHold = d.confirmMode === 'key' ? d.keyHoldMs : 0;
  return (
    2 * (d.keyHoldMs + d.editDelayMs + d.selectHoldMs + d.confirmDelayMs + confirmHold) +
    d.betweenEditsMs
  );
}

// A figure of a run report with a fixed number of decimals, or "—" when there is none.
export function formatFigure(value: unknown, decimals: number): string {
  return typeof value === 'number' && Number.isFinite(value) ? value.toFixed(decimals) : '—';
}

export function runStatusText(status: string): { text: string; className: string } {
  if (status === 'complete') return { text: 'Completed', className: 'success-text' };
  if (status === 'late') return { text: 'Timing stopped', className: 'warning-text' };
  return { text: 'Cancelled', className: 'warning-text' };
}
