import { useRef } from 'react';
import { Copy, Download, Keyboard, OctagonX, RotateCcw, Save, Settings, Upload } from 'lucide-react';
import { readAppearance } from '../appearance';
import { isConfig } from '../config';
import type { Config, Prefs } from '../config';
import type { PageProps } from '../shell';
import { KeyPicker } from '../components/KeyPicker';
import { PanelHeading } from '../components/PanelHeading';
import { ToggleRow } from '../components/ToggleRow';
import { EXPORT_FILE_NAME, EXPORT_MEDIA_TYPE, exportText, readImportFile } from '../lib/settingsFile';
import { systemName } from '../lib/system';

type PrefKey = keyof Prefs;

export function prefSwitches(system: string): { key: PrefKey; label: string; description: string }[] {
  return [
    {
      key: 'minimizeToTray',
      label: 'Minimize to tray',
      description: 'Keep the app available from the system tray.',
    },
    {
      key: 'releaseUiInTray',
      label: 'Low-memory tray mode',
      description:
        'Unload the interface while in the tray. The native macro engine keeps running; reopen from the tray.',
    },
    {
      key: 'startMinimized',
      label: 'Start minimized',
      description: 'Open in the tray next time you launch.',
    },
    {
      key: 'launchOnStartup',
      label: `Launch with ${system}`,
      description: 'Start the installed app when you sign in.',
    },
  ];
}

/** Offers a text as a download; where the file goes is the window's download handling. */
function offerDownload(text: string) {
  const url = URL.createObjectURL(new Blob([text], { type: EXPORT_MEDIA_TYPE }));
  const link = document.createElement('a');
  link.href = url;
  link.download = EXPORT_FILE_NAME;
  link.style.display = 'none';
  document.body.appendChild(link);
  link.click();
  link.remove();
  window.setTimeout(() => URL.revokeObjectURL(url), 1000);
}

export function SettingsPage({ shell }: PageProps) {
  const { preview, form, dirty, busy, prefs, macroStatus, runBusy, showToast, api } = shell;
  const { settingsPending, prefsPending } = shell;
  const chooser = useRef<HTMLInputElement>(null);
  const system = systemName();

  const setPref = (key: PrefKey) =>
    runBusy(async () => {
      if (!api || prefsPending) return;
      const result = await api.setPref(key, !prefs[key]);
      if (!result.ok) throw new Error(result.error || 'Could not save preference.');
      shell.updatePrefs({ [key]: !prefs[key] } as Partial<Prefs>);
    });

  const exportSettings = () =>
    runBusy(async () => {
      // Before the saved settings are read there is nothing of the user's to export.
      if (settingsPending) return;
      if (dirty) {
        showToast('Save macro changes before exporting.');
        return;
      }
      offerDownload(exportText(macroStatus.config, shell.appearance));
    });

  const importSettings = (file: File) =>
    runBusy(async () => {
      if (!api || settingsPending) return;
      const since = form;
      const imported = await readImportFile(file);
      const result = await api.applyConfig(imported.config as Config);
      shell.applyResult(result);
      if (result.ok && isConfig(result.config)) shell.updateForm({ config: result.config, since });
      if (imported.appearance) shell.updateAppearance(readAppearance(imported.appearance));
      showToast('Settings imported. Both macros are disarmed.');
    });

  const loadDefaults = () =>
    runBusy(async () => {
      if (!api || settingsPending) return;
      const since = form;
      const defaults = await api.getDefaults();
      if (!isConfig(defaults)) throw new Error('The change could not be applied.');
      shell.updateForm({ config: defaults, since });
      showToast('Defaults loaded into the form. Save to apply.');
    });

  return (
    <>
      <header className="page-heading">
        <div>
          <div className="eyebrow">
            PREFERENCES <span>/</span> APPLICATION
          </div>
          <h1>
            Settings<span>.</span>
          </h1>
          <p>Set up your shortcuts, app behaviour, and backups.</p>
        </div>
      </header>

      <section className="panel" data-tour="settings-controls">
        <PanelHeading
          icon={<Keyboard size={18} />}
          title="Global controls"
          text="Available when the macro window is not focused."
        />
        <div className="fields-grid">
          <KeyPicker
            label="Toggle macro key"
            value={form.toggleKey}
            onChange={(name) => shell.updateForm({ toggleKey: name })}
            help="Arms or disarms the last selected macro."
          />
          <div className="emergency-info">
            <OctagonX size={22} />
            <div>
              <strong>Escape always stops</strong>
              <p>Disarms both macros and releases their inputs.</p>
            </div>
            <kbd>Esc</kbd>
          </div>
        </div>
        <div className="panel-footer">
          <button
            type="button"
            className="primary"
            disabled={!dirty || busy || preview || settingsPending}
            onClick={() => runBusy(shell.saveSettings)}
          >
            <Save size={16} /> Save controls
          </button>
          <span>
            {settingsPending ? shell.settingsStatus : dirty ? 'Unsaved changes' : 'Controls saved'}
          </span>
        </div>
      </section>

      <section className="panel">
        <PanelHeading
          icon={<Settings size={18} />}
          title="App behaviour"
          text="The macros always start disarmed."
        />
        {prefSwitches(system).map((item) => (
          <ToggleRow
            key={item.key}
            label={item.label}
            description={item.description}
            checked={prefs[item.key]}
            disabled={preview || busy || prefsPending}
            onChange={() => setPref(item.key)}
          />
        ))}
      </section>

      <section className="panel">
        <PanelHeading
          icon={<Copy size={18} />}
          title="Your setup, saved"
          text="Back up both macros and your appearance settings."
        />
        <div className="button-row">
          <button
            type="button"
            className="secondary"
            disabled={busy || dirty || settingsPending}
            onClick={exportSettings}
          >
            <Download size={16} /> Export settings
          </button>
          <button
            type="button"
            className="secondary"
            disabled={preview || busy || settingsPending}
            onClick={() => chooser.current?.click()}
          >
            <Upload size={16} /> Import settings
          </button>
          <button
            type="button"
            className="secondary"
            disabled={preview || busy || settingsPending}
            onClick={loadDefaults}
          >
            <RotateCcw size={16} /> Load default macros
          </button>
          <input
            ref={chooser}
            type="file"
            accept=".json,application/json"
            hidden
            onChange={(event) => {
              const file = event.target.files?.[0];
              event.target.value = '';
              if (file) void importSettings(file);
            }}
          />
        </div>
        <p className="muted-note">
          Importing stops the macros and applies the file's macros, and its theme and layout when
          the file has them. Default macros load into the form for review; your theme stays as it
          is.
        </p>
      </section>
    </>
  );
}
