import { Check, Palette } from 'lucide-react';
import { THEME_KEYS, THEME_NAMES, buildTheme, presetTheme } from '../appearance';
import type { ResolvedTheme, ThemeKey } from '../appearance';
import type { PageProps } from '../shell';
import { PanelHeading } from '../components/PanelHeading';
import { ToggleRow } from '../components/ToggleRow';
import { ThemeStudio } from './ThemeStudio';

// The cards' preview themes, resolved once when the page's script starts.
const PRESET_PREVIEWS: { key: ThemeKey; name: string; theme: ResolvedTheme }[] = THEME_KEYS.map(
  (key) => ({ key, name: THEME_NAMES[key], theme: buildTheme(key, null) }),
);

export function AppearancePage({ shell }: PageProps) {
  const { appearance, theme, updateAppearance } = shell;
  const customActive = appearance.useCustomTheme && appearance.customTheme !== null;
  const defaults = presetTheme(appearance.themeKey);
  const shown = customActive && appearance.customTheme ? appearance.customTheme : defaults;

  return (
    <>
      <header className="page-heading">
        <div>
          <div className="eyebrow">
            PERSONALIZE <span>/</span> YOUR WORKSPACE
          </div>
          <h1>
            Make it yours<span>.</span>
          </h1>
          <p>The same twelve presets and colour studio as the Vorla companion app, so your tools can match.</p>
        </div>
        <div className="status-pill">
          <Palette size={14} />
          {theme.name}
        </div>
      </header>

      <section className="panel" data-tour="appearance-controls">
        <PanelHeading
          icon={<Palette size={18} />}
          title="Theme presets"
          text="A new look, in one click. Your custom colours stay saved."
        >
          <span className="subtle-pill">12 themes</span>
        </PanelHeading>
        <div className="theme-grid">
          {PRESET_PREVIEWS.map(({ key, name, theme: preview }) => {
            const chosen = appearance.themeKey === key && !appearance.useCustomTheme;
            return (
              <button
                type="button"
                key={key}
                className={chosen ? 'theme-card chosen' : 'theme-card'}
                aria-pressed={chosen}
                onClick={() => updateAppearance({ themeKey: key, useCustomTheme: false })}
              >
                <span className="theme-preset-preview" style={{ background: preview.pageBg }}>
                  <span className="preview-sidebar" style={{ background: preview.sidebarBg }} />
                  <span className="preview-bar" style={{ background: preview.accentGradient }} />
                  <span
                    className="preview-card"
                    style={{ background: preview.cardBg, borderColor: preview.colors.border }}
                  />
                </span>
                <strong>{name}</strong>
                <small>
                  {chosen ? (
                    <>
                      <Check size={12} /> Selected
                    </>
                  ) : (
                    'Choose theme'
                  )}
                </small>
              </button>
            );
          })}
        </div>
      </section>

      <ThemeStudio
        theme={shown}
        defaults={defaults}
        customActive={customActive}
        customSaved={appearance.customTheme !== null}
        onChange={(customTheme) => updateAppearance({ customTheme, useCustomTheme: true })}
        onResume={() => {
          if (appearance.customTheme !== null) updateAppearance({ useCustomTheme: true });
        }}
        onReset={() => updateAppearance({ useCustomTheme: false, customTheme: null })}
      />

      <section className="panel appearance-options">
        <ToggleRow
          label="Compact layout"
          description="Tighter spacing for a smaller workspace."
          checked={appearance.compact}
          onChange={() => updateAppearance({ compact: !appearance.compact })}
        />
        <ToggleRow
          label="Reduce motion"
          description="Turn off interface transitions and animations."
          checked={appearance.reduceMotion}
          onChange={() => updateAppearance({ reduceMotion: !appearance.reduceMotion })}
        />
      </section>
    </>
  );
}
