// The heading of a panel: its icon, title and line of text, then whatever stands beside
// them (a step number, a count).

import type { ReactNode } from 'react';

interface PanelHeadingProps {
  icon: ReactNode;
  title: string;
  text: string;
  children?: ReactNode;
}

export function PanelHeading({ icon, title, text, children }: PanelHeadingProps) {
  return (
    <div className="section-heading">
      <div className="section-icon">{icon}</div>
      <div>
        <h2>{title}</h2>
        <p>{text}</p>
      </div>
      {children}
    </div>
  );
}
