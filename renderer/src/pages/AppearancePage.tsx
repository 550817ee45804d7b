// The appearance page. A placeholder until the presets and the colour studio are built.

import type { PageProps } from '../shell';

export function AppearancePage({ shell }: PageProps) {
  return (
    <section className="panel placeholder-page">
      <h2>Appearance</h2>
      <p>{shell.theme.name}</p>
    </section>
  );
}
