import type { MouseEvent } from 'react';
import {
  ArrowRight,
  Check,
  ExternalLink,
  Globe,
  GraduationCap,
  MessageCircle,
  Play,
  RotateCcw,
} from 'lucide-react';
import type { LucideIcon } from 'lucide-react';
import type { PageName } from '../config';
import { PAGE_SOCIAL_LINKS, socialLink } from '../lib/socialLinks';
import type { SocialLink } from '../lib/socialLinks';
import { rejectionText } from '../transport';

export const SOCIAL_ICONS: Record<string, LucideIcon> = {
  tiktok: Play,
  linktree: ExternalLink,
  website: Globe,
  discord: MessageCircle,
};

export interface HomePageProps {
  navigate(page: PageName): void;
  startTutorial(): void;
  showToast(text: string): void;
}

export function HomePage({ navigate, startTutorial, showToast }: HomePageProps) {
  // In the program the native side opens the link by its id; in a plain browser the link
  // simply follows its own address.
  const open = (event: MouseEvent<HTMLAnchorElement>, link: SocialLink) => {
    const api = window.api;
    if (!api) return;
    event.preventDefault();
    api.openSocial(link.id).catch((failure: unknown) => {
      showToast(`Could not open ${link.label}: ${rejectionText(failure)}`);
    });
  };
  const tiktok = socialLink('tiktok');
  const email = socialLink('email');

  return (
    <div className="home-page">
      <section className="home-hero" data-tour="home-hero">
        <div className="home-kicker">Official Vorla Home</div>
        <h1 className="home-title">Welcome to VorlaMacro</h1>
        <p className="home-text">One place for your drag macro, double edit, socials, and support.</p>
        <div className="home-social-links" role="group" aria-label="My pages">
          {PAGE_SOCIAL_LINKS.filter((link) => link.id !== 'email').map((link) => {
            const Icon = SOCIAL_ICONS[link.id] ?? ExternalLink;
            return (
              <a
                key={link.id}
                className="home-link home-social-link"
                href={link.url}
                target="_blank"
                rel="noopener noreferrer"
                title={link.handle}
                onClick={(event) => open(event, link)}
              >
                <Icon size={16} />
                <span>{link.label}</span>
                <ExternalLink size={12} className="home-link-arrow" />
              </a>
            );
          })}
        </div>
        <p className="home-support">
          <MessageCircle size={15} />
          <span>
            Need help? Join the Vorla Discord, or add <strong>{tiktok.handle}</strong> on TikTok for
            help.
          </span>
        </p>
        <button type="button" className="tutorial-start" data-tour="home-tutorial" onClick={startTutorial}>
          <GraduationCap size={17} />
          Start / restart tutorial
          <ArrowRight size={16} />
        </button>
      </section>

      <section className="quick-reference">
        <div className="quick-heading">
          <div className="quick-icon">
            <GraduationCap size={26} />
          </div>
          <h2>Quick Reference Checklist</h2>
          <p>A couple of useful steps before and after you set up a macro.</p>
        </div>
        <div className="quick-cards">
          <div className="quick-card">
            <h3>
              <Check size={17} /> Before you start
            </h3>
            <p>
              Match your bindings to your game, choose your timings, and save. Arm the drag macro,
              then switch back to your game.
            </p>
            <button type="button" className="secondary" onClick={() => navigate('drag')}>
              Set up Drag macro <ArrowRight size={15} />
            </button>
          </div>
          <div className="quick-card">
            <h3>
              <RotateCcw size={17} /> Key takeaway
            </h3>
            <p>
              Only one macro runs at a time. Use the double-edit dry check to test your saved
              timings. Escape always stops and releases inputs.
            </p>
            <button type="button" className="secondary" onClick={() => navigate('double')}>
              Set up Double edit <ArrowRight size={15} />
            </button>
          </div>
        </div>
      </section>

      <p className="home-contact">
        If you have a problem with the macros, email me.{' '}
        <a className="home-link" href={email.url} onClick={(event) => open(event, email)}>
          {email.handle}
        </a>
      </p>
    </div>
  );
}
