// The drag and double-edit pages.

import type { PageProps } from '../shell';

export function MacroPage({ shell }: PageProps) {
  const macro = shell.page === 'double' ? 'double' : 'drag';
  return (
    <section className="panel">
      <h1>{macro === 'double' ? 'Double edit' : 'Drag macro'}</h1>
    </section>
  );
}
