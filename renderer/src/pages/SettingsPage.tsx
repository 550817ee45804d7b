// The settings page. A placeholder until the preferences, import and export are built.

import type { PageProps } from '../shell';

export function SettingsPage(_props: PageProps) {
  return (
    <section className="panel placeholder-page">
      <h2>Settings</h2>
    </section>
  );
}
