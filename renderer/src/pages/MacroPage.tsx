// The drag and double-edit pages: bindings, timings, arming, saving, and the dry check.

import {
  Activity,
  Info,
  Keyboard,
  Layers3,
  MousePointer2,
  Play,
  Power,
  RotateCcw,
  Save,
  ShieldCheck,
  SlidersHorizontal,
} from 'lucide-react';
import type { ReactNode } from 'react';
import { KeyPicker } from '../components/KeyPicker';
import { PanelHeading } from '../components/PanelHeading';
import { TimingField } from '../components/TimingField';
import { ToggleRow } from '../components/ToggleRow';
import { isConfig, type MacroName } from '../config';
import { keyLabel } from '../keys';
import { systemName } from '../lib/system';
import type { ShellControls } from '../shell';
import {
  DOUBLE_TIMINGS,
  DRAG_TIMINGS,
  formatFigure,
  LATENESS_TIMING,
  runStatusText,
  sequenceLength,
} from '../timing';

// Arms this macro, or disarms it when it is the armed one.
export async function armOrDisarm(shell: ShellControls, macro: MacroName): Promise<void> {
  const { api } = shell;
  if (!api) return;
  if (shell.macroStatus.armed === macro) {
    shell.applyResult(await api.stopMacro());
    return;
  }
  if (shell.settingsPending) return;
  if (shell.dirty) {
    shell.showToast('Save your changes before arming the macro.');
    return;
  }
  const sent = shell.form;
  const result = await api.toggleMacro(macro);
  shell.applyResult(result);
  if (result.ok && isConfig(result.config)) shell.updateForm({ config: result.config, since: sent });
}

function Stat({ caption, value, unit }: { caption: string; value: ReactNode; unit: string }) {
  return (
    <div>
      <span>{caption}</span>
      <strong>
        {value}
        <small>{unit}</small>
      </strong>
    </div>
  );
}

function SelectField(props: {
  label: string;
  value: string;
  options: [string, string][];
  onChange: (value: string) => void;
  help: string;
  full?: boolean;
}) {
  const known = props.options.some(([value]) => value === props.value);
  const options: [string, string][] = known ? props.options : [[props.value, props.value], ...props.options];
  return (
    <div className={props.full ? 'field full' : 'field'}>
      <label>
        {props.label}
        <select
          aria-label={props.label}
          value={props.value}
          onChange={(event) => props.onChange(event.target.value)}
        >
          {options.map(([value, text]) => (
            <option key={value} value={value}>
              {text}
            </option>
          ))}
        </select>
      </label>
      <small>{props.help}</small>
    </div>
  );
}

function FlowList({ steps }: { steps: [string, string][] }) {
  return (
    <ol className="flow">
      {steps.map(([step, detail], index) => (
        <li key={index}>
          <span>{index + 1}</span>
          <div>
            <strong>{step}</strong>
            <small>{detail}</small>
          </div>
        </li>
      ))}
    </ol>
  );
}

export function MacroPage({ shell }: { shell: ShellControls }) {
  const { form, macroStatus, dirty, busy, preview, settingsPending } = shell;
  const macro: MacroName = shell.page === 'double' ? 'double' : 'drag';
  const isDouble = macro === 'double';
  const armedHere = macroStatus.armed === macro;
  const ready = macroStatus.ready;
  const drag = form.drag;
  const dbl = form.double;
  const saved = macroStatus.config;

  const armDisabled =
    busy || !ready || (!armedHere && (dirty || macroStatus.running || settingsPending));
  const dryDisabled = busy || dirty || macroStatus.running || !ready;

  const setDrag = (change: Partial<typeof drag>) => shell.updateForm({ drag: change });
  const setDouble = (change: Partial<typeof dbl>) => shell.updateForm({ double: change });

  const heading = (
    <header className="page-heading">
      <div>
        <div className="eyebrow">
          MACROS <span>/</span> {isDouble ? '02' : '01'}
        </div>
        <h1>
          {isDouble ? 'Double edit' : 'Drag macro'}
          <span>.</span>
        </h1>
        <p>
          {isDouble
            ? 'Two edits. One trigger. A timing sequence you control.'
            : 'Your familiar drag sequence, tuned to your playstyle.'}
        </p>
      </div>
      <div className={armedHere ? 'status-pill enabled' : 'status-pill'}>
        <span className="dot" />
        {armedHere ? 'Armed' : 'Disarmed'}
      </div>
    </header>
  );

  const hero = (
    <section className={armedHere ? 'hero-card armed' : 'hero-card'}>
      <div className="hero-icon">{isDouble ? <Layers3 size={30} /> : <MousePointer2 size={30} />}</div>
      <div className="hero-copy">
        <div className="card-eyebrow">{isDouble ? 'PRECISION SEQUENCE' : 'HOLD TO ACTIVATE'}</div>
        <h2>{isDouble ? 'Make every input intentional.' : 'Scroll. Drag. Release.'}</h2>
        {isDouble ? (
          <p>
            Press <kbd>{keyLabel(saved.double.triggerKey)}</kbd> for two consecutive edit cycles.
          </p>
        ) : (
          <p>
            Hold <kbd>{keyLabel(saved.drag.triggerKey)}</kbd> to drag. Release it to let go.
          </p>
        )}
      </div>
      <button
        type="button"
        className={armedHere ? 'secondary danger' : 'primary'}
        disabled={armDisabled}
        onClick={() => void shell.runBusy(() => armOrDisarm(shell, macro))}
      >
        <Power size={17} />
        {armedHere ? 'Disarm macro' : 'Arm macro'}
      </button>
    </section>
  );

  const stats = isDouble ? (
    <div className="stat-grid">
      <Stat caption="SEQUENCE LENGTH" value={sequenceLength(dbl)} unit="ms" />
      <Stat caption="BETWEEN EDITS" value={dbl.betweenEditsMs} unit="ms" />
      <Stat
        caption="REPEAT MODE"
        value={dbl.repeatWhileHeld ? 'While held' : 'Once per press'}
        unit=""
      />
    </div>
  ) : (
    <div className="stat-grid">
      <Stat caption="TRIGGER MODE" value="Hold & release" unit="" />
      <Stat caption="DRAG DELAY" value={drag.delayMs} unit="ms" />
      <Stat caption="RELEASE COOLDOWN" value={drag.settleMs} unit="ms" />
    </div>
  );

  const bindings = isDouble ? (
    <>
      <KeyPicker
        label="Double Edit trigger"
        value={dbl.triggerKey}
        onChange={(name) => setDouble({ triggerKey: name })}
        help="Use a different key from your edit input."
      />
      <KeyPicker
        label="Edit input"
        output
        value={dbl.editKey}
        onChange={(name) => setDouble({ editKey: name })}
        help="Your in-game edit binding."
      />
      <KeyPicker
        label="Selection input"
        output
        value={dbl.selectKey}
        onChange={(name) => setDouble({ selectKey: name })}
        help="Usually the left mouse button."
      />
      <SelectField
        label="Confirm method"
        value={dbl.confirmMode}
        options={[
          ['release', 'Confirm on release'],
          ['key', 'Press confirm key'],
        ]}
        onChange={(value) => setDouble({ confirmMode: value })}
        help={
          dbl.confirmMode === 'release'
            ? 'Enable confirm edit on release in-game.'
            : 'Sends a separate confirm input after selection.'
        }
      />
      {dbl.confirmMode === 'key' && (
        <KeyPicker
          label="Confirm input"
          output
          value={dbl.confirmKey}
          onChange={(name) => setDouble({ confirmKey: name })}
          help="May use the same binding as Edit."
        />
      )}
    </>
  ) : (
    <>
      <KeyPicker
        label="Trigger key"
        value={drag.triggerKey}
        onChange={(name) => setDrag({ triggerKey: name })}
        help="Hold this key to activate the drag."
      />
      <KeyPicker
        label="Drag input"
        output
        value={drag.dragKey}
        onChange={(name) => setDrag({ dragKey: name })}
        help="Held until you release your trigger."
      />
      <SelectField
        full
        label="Scroll before dragging"
        value={drag.scrollDir}
        options={[
          ['down', 'Scroll down'],
          ['up', 'Scroll up'],
          ['none', 'No scroll'],
        ]}
        onChange={(value) => setDrag({ scrollDir: value })}
        help="Sends one scroll step before the drag input."
      />
    </>
  );

  const timings = isDouble
    ? DOUBLE_TIMINGS.map((spec) => (
        <TimingField
          key={spec.member}
          label={spec.label}
          value={dbl[spec.member] as number}
          min={spec.min}
          max={spec.max}
          help={spec.help}
          onChange={(value) => setDouble({ [spec.member]: value })}
        />
      ))
    : DRAG_TIMINGS.map((spec) => (
        <TimingField
          key={spec.member}
          label={spec.label}
          value={drag[spec.member] as number}
          min={spec.min}
          max={spec.max}
          help={spec.help}
          onChange={(value) => setDrag({ [spec.member]: value })}
        />
      ));

  const flowSteps: [string, string][] = isDouble
    ? [
        ['Open first edit', keyLabel(dbl.editKey)],
        [
          'Select & confirm',
          dbl.confirmMode === 'release' ? 'On release' : keyLabel(dbl.confirmKey),
        ],
        ['Between edits', `${dbl.betweenEditsMs} ms`],
        ['Open second edit', keyLabel(dbl.editKey)],
        ['Select & confirm', 'Sequence complete'],
      ]
    : [
        ['Trigger held', keyLabel(drag.triggerKey)],
        [
          drag.scrollDir === 'none' ? 'Skip scroll' : `Scroll ${drag.scrollDir}`,
          drag.scrollDir === 'none' ? '—' : '1 step',
        ],
        ['Drag input down', `${drag.delayMs} ms wait`],
        ['Release trigger', 'Input released'],
      ];

  const lastRun = macroStatus.lastRun;
  const runStatus = lastRun ? runStatusText(lastRun.status) : null;

  return (
    <>
      {heading}
      {hero}
      {stats}
      <div className="content-grid">
        <div className="config-column">
          <section className="panel" data-tour="macro-bindings">
            <PanelHeading
              icon={<Keyboard size={18} />}
              title="Key bindings"
              text="Match these to your in-game controls."
            >
              <span className="step-number">01</span>
            </PanelHeading>
            <div className="fields-grid">{bindings}</div>
          </section>
          <section className="panel">
            <PanelHeading
              icon={<SlidersHorizontal size={18} />}
              title="Timing controls"
              text="Fixed values, used on every activation."
            >
              <span className="step-number">02</span>
            </PanelHeading>
            <div className="fields-grid">{timings}</div>
            {isDouble && (
              <ToggleRow
                label="Repeat while held"
                description="Release the trigger to stop immediately. Off runs once per press."
                checked={dbl.repeatWhileHeld}
                onChange={() => setDouble({ repeatWhileHeld: !dbl.repeatWhileHeld })}
              />
            )}
          </section>
        </div>
        <aside className="help-column">
          <section className="panel flow-panel">
            <div className="card-eyebrow">
              <Layers3 size={15} /> {isDouble ? 'SEQUENCE PREVIEW' : 'YOUR SEQUENCE'}
            </div>
            <h3>{isDouble ? 'Two edits, step by step.' : 'A familiar flow.'}</h3>
            <FlowList steps={flowSteps} />
            <div className="hint">
              <Info size={15} />
              <p>
                {isDouble
                  ? 'You aim at the edit tiles and next piece. This macro sends inputs; it does not move your camera.'
                  : 'Hotkeys pause while this window is focused. Switch back to the game after arming.'}
              </p>
            </div>
          </section>
          {isDouble ? (
            <section className="panel timing-check" data-tour="timing-check">
              <div className="card-eyebrow">
                <Activity size={15} /> TIMING CHECK
              </div>
              <h3>Check your sequence.</h3>
              <p>Runs the saved timings without sending keyboard or mouse inputs.</p>
              <button
                type="button"
                className="secondary full-width"
                disabled={dryDisabled}
                onClick={() =>
                  void shell.runBusy(async () => {
                    if (!shell.api) return;
                    shell.applyResult(await shell.api.dryRun());
                  })
                }
              >
                <Play size={15} />
                Run dry check
              </button>
              {lastRun && runStatus && (
                <div className="run-results" aria-live="polite">
                  <div>
                    <span>{lastRun.dry ? 'Dry check' : 'Last macro'}</span>
                    <strong className={runStatus.className}>{runStatus.text}</strong>
                  </div>
                  <div>
                    <span>Measured duration</span>
                    <strong>{formatFigure(lastRun.durationMs, 1)} ms</strong>
                  </div>
                  <div>
                    <span>Maximum lateness</span>
                    <strong>{formatFigure(lastRun.maxLatenessMs, 2)} ms</strong>
                  </div>
                </div>
              )}
              <details>
                <summary>Timing protection</summary>
                <TimingField
                  label={LATENESS_TIMING.label}
                  value={dbl.maxLatenessMs}
                  min={LATENESS_TIMING.min}
                  max={LATENESS_TIMING.max}
                  help={LATENESS_TIMING.help}
                  onChange={(value) => setDouble({ maxLatenessMs: value })}
                />
              </details>
              <small className="muted-note">
                {systemName()} scheduling, FPS, and game input handling can affect results. A dry
                check measures scheduling only.
              </small>
            </section>
          ) : (
            <section className="note-card">
              <ShieldCheck size={20} />
              <h3>Ready when you are.</h3>
              <p>
                Save your bindings, arm the macro, then switch to your game. Press <kbd>Esc</kbd> at
                any time to stop and release held inputs.
              </p>
            </section>
          )}
        </aside>
      </div>
      <div className="save-bar">
        <div>
          <span className={dirty || settingsPending ? 'dot' : 'dot ready'} />
          {settingsPending
            ? shell.settingsStatus
            : dirty
              ? 'You have unsaved changes'
              : 'All macro settings saved'}
        </div>
        <button
          type="button"
          className="secondary"
          disabled={!dirty || busy || settingsPending}
          onClick={() => shell.updateForm({ config: macroStatus.config })}
        >
          <RotateCcw size={15} />
          Discard
        </button>
        <button
          type="button"
          className="primary"
          disabled={preview || busy || !dirty || settingsPending}
          onClick={() => void shell.runBusy(shell.saveSettings)}
        >
          <Save size={16} />
          Save settings
        </button>
      </div>
    </>
  );
}
