import { describe, expect, it } from 'vitest';
import {
  IMPORT_SIZE_LIMIT,
  IMPORT_TOO_LARGE,
  IMPORT_UNREADABLE,
  IMPORT_WRONG_KIND,
  checkImportValue,
  exportText,
  readImportFile,
} from '../../src/lib/settingsFile';

const config = { version: 2, selectedMode: 'drag' };

/** A file of exactly `size` bytes whose text is `json` padded with blanks. */
function fileOf(json: string, size = json.length): Blob {
  return new Blob([json + ' '.repeat(Math.max(0, size - json.length))]);
}

async function failure(file: Blob): Promise<string> {
  try {
    await readImportFile(file);
  } catch (error) {
    return (error as Error).message;
  }
  return 'no failure';
}

describe('import checks, in order', () => {
  const good = JSON.stringify({ format: 'vorla-macro', version: 2, config });

  it('reads a file of exactly the limit', async () => {
    const file = fileOf(good, IMPORT_SIZE_LIMIT);
    expect(file.size).toBe(200000);
    await expect(readImportFile(file)).resolves.toEqual({ config, appearance: null });
  });

  it.each([
    ['one byte over the limit, even if well-formed', fileOf(good, IMPORT_SIZE_LIMIT + 1), IMPORT_TOO_LARGE],
    ['over the limit and not JSON: the size is told', fileOf('{{{', 300000), IMPORT_TOO_LARGE],
    ['not JSON: the parser speaks', fileOf('{"format": '), 'JSON'],
    ['JSON null', fileOf('null'), IMPORT_WRONG_KIND],
    ['an array', fileOf('[1]'), IMPORT_WRONG_KIND],
    ['another format', fileOf('{"format":"other","version":2,"config":{}}'), IMPORT_WRONG_KIND],
    ['version as text', fileOf('{"format":"vorla-macro","version":"2","config":{}}'), IMPORT_WRONG_KIND],
    ['no config', fileOf('{"format":"vorla-macro","version":2}'), IMPORT_WRONG_KIND],
    ['config 0', fileOf('{"format":"vorla-macro","version":2,"config":0}'), IMPORT_WRONG_KIND],
    ['config empty text', fileOf('{"format":"vorla-macro","version":2,"config":""}'), IMPORT_WRONG_KIND],
  ])('%s', async (_name, file, text) => {
    expect(await failure(file)).toContain(text);
  });

  it('gives the parser its own message', async () => {
    let parser = '';
    try {
      JSON.parse('{"format": ');
    } catch (error) {
      parser = (error as Error).message;
    }
    expect(await failure(fileOf('{"format": '))).toBe(parser);
  });

  it('reads UTF-8 text', async () => {
    const bytes = new TextEncoder().encode(
      JSON.stringify({ format: 'vorla-macro', version: 2, config: { note: 'Grüße' } }),
    );
    await expect(readImportFile(new Blob([bytes]))).resolves.toMatchObject({
      config: { note: 'Grüße' },
    });
  });
});

describe('a picked file that cannot be read', () => {
  /** A small file whose reading rejects with `reason`, as the web view's File API does. */
  function unreadable(reason: unknown): Blob {
    const file = new Blob(['{}']);
    file.text = () => Promise.reject(reason);
    return file;
  }

  // What the web views reject with, measured with a file picked through the chooser.
  it.each([
    ['WebKitGTK: removed, changed or replaced after picking, a folder, a pipe',
      new DOMException('The object can not be found here.', 'NotFoundError')],
    ['WebKitGTK: no read permission', new DOMException('The I/O read operation failed.', 'NotReadableError')],
    ['Chromium: removed after picking, or a folder now',
      new DOMException('A requested file or directory could not be found at the time an operation was processed.', 'NotFoundError')],
    ['Chromium: changed after picking, or a pipe',
      new DOMException('The requested file could not be read, typically due to permission problems that have occurred after a reference to a file was acquired.', 'NotReadableError')],
    ['a rejection without any text', undefined],
  ])('%s: the page says so in its own words', async (_name, reason) => {
    expect(IMPORT_UNREADABLE).toBe('The chosen file could not be read.');
    expect(await failure(unreadable(reason))).toBe(IMPORT_UNREADABLE);
  });
});

describe('the file\'s appearance', () => {
  const base = { format: 'vorla-macro', version: 2, config };
  it.each([
    ['an object', { themeKey: 'red' }, { themeKey: 'red' }],
    ['missing', undefined, null],
    ['null', null, null],
    ['true', true, null],
    ['a text', 'violet', null],
    ['a number', 7, null],
    ['an array', [{ themeKey: 'red' }], null],
  ])('%s', (_name, appearance, expected) => {
    expect(checkImportValue({ ...base, appearance }).appearance).toEqual(expected);
  });

  it('ignores other members', () => {
    expect(checkImportValue({ ...base, extra: 1 })).toEqual({ config, appearance: null });
  });
});

describe('export', () => {
  it('writes format, version, config and appearance with two-space indent and no final line break', () => {
    const appearance = { themeKey: 'blue', customTheme: null, useCustomTheme: false, compact: false, reduceMotion: false };
    const text = exportText(config, appearance);
    expect(text).toBe(JSON.stringify({ format: 'vorla-macro', version: 2, config, appearance }, null, 2));
    expect(text.startsWith('{\n  "format": "vorla-macro",\n  "version": 2,\n  "config": {')).toBe(true);
    expect(text.endsWith('}')).toBe(true);
    expect(checkImportValue(JSON.parse(text))).toEqual({ config, appearance });
  });
});
