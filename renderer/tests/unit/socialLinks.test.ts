import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { PAGE_SOCIAL_LINKS } from '../../src/lib/socialLinks';
import { systemName } from '../../src/lib/system';

// The program's own links table, as built into it.
function nativeLinks(): unknown {
  const source = readFileSync(resolve(__dirname, '../../../src/app/social.cpp'), 'utf8');
  const match = /SOCIAL_LINKS\s*=\s*R"\(([\s\S]*?)\)";/.exec(source);
  if (!match) throw new Error('links table not found in the native source');
  return JSON.parse(match[1]);
}

describe('the page\'s links', () => {
  it('equal the program\'s built-in table, entry by entry and in order', () => {
    expect(PAGE_SOCIAL_LINKS).toEqual(nativeLinks());
  });
});

describe('the system named in texts', () => {
  it.each([
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 Edg/120.0', 'Windows'],
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)', 'Linux'],
    ['', 'Linux'],
  ])('%s', (agent, name) => {
    expect(systemName(agent)).toBe(name);
  });
});
