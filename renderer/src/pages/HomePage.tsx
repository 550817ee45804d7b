// The home page. A placeholder until the home page and its link cards are built.

import type { PageName } from '../config';

export interface HomePageProps {
  navigate(page: PageName): void;
  startTutorial(): void;
  showToast(text: string): void;
}

export function HomePage({ navigate }: HomePageProps) {
  return (
    <section className="panel placeholder-page">
      <h2>Home</h2>
      <p>Choose a macro to get started.</p>
      <div className="button-row">
        <button type="button" className="secondary" onClick={() => navigate('drag')}>
          Drag macro
        </button>
        <button type="button" className="secondary" onClick={() => navigate('double')}>
          Double edit
        </button>
      </div>
    </section>
  );
}
