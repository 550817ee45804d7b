// The page's copy of the program's built-in links; a link is opened by its id only.

export type SocialLink = { id: string; label: string; handle: string; url: string };

export const PAGE_SOCIAL_LINKS: SocialLink[] = [
  { id: 'tiktok', label: 'TikTok', handle: '@vorlamacro', url: 'https://example.com/tiktok/@vorlamacro' },
  { id: 'linktree', label: 'Linktree', handle: 'example.com/links/vorlamacro', url: 'https://example.com/links/vorlamacro' },
  { id: 'website', label: 'Website', handle: 'vorla.example.com', url: 'https://vorla.example.com/' },
  { id: 'discord', label: 'Discord', handle: 'Join the Vorla server', url: 'https://example.com/discord/vorlamacro' },
  { id: 'email', label: 'Support email', handle: 'support@example.com', url: 'mailto:support@example.com' },
];

export function socialLink(id: string): SocialLink {
  const link = PAGE_SOCIAL_LINKS.find((entry) => entry.id === id);
  if (!link) throw new Error(`No link ${id}`);
  return link;
}
