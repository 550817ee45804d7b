// The settings backup file: what an export writes and the checks an import makes, in order,
// before anything is sent to the native side.

export const EXPORT_FILE_NAME = 'vorla-macro-settings.json';
export const EXPORT_MEDIA_TYPE = 'application/json';
export const IMPORT_SIZE_LIMIT = 200000;

export const IMPORT_TOO_LARGE = 'That settings file is too large.';
export const IMPORT_WRONG_KIND = 'Choose an exported Vorla Macro settings file.';
export const IMPORT_UNREADABLE = 'The chosen file could not be read.';

/** The export's text: format, version, the saved settings and the appearance, two-space indent. */
export function exportText(config: unknown, appearance: unknown): string {
  return JSON.stringify({ format: 'vorla-macro', version: 2, config, appearance }, null, 2);
}

export type ImportedFile = {
  /** The file's settings, to be checked and saved by the native side. */
  config: unknown;
  /** The file's appearance when it carries one as an object; otherwise the theme stays. */
  appearance: Record<string, unknown> | null;
};

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/**
 * Checks an already parsed file: an object of format "vorla-macro", version the number 2, with
 * a present `config`. An `appearance` that is not an object counts as missing.
 */
export function checkImportValue(value: unknown): ImportedFile {
  if (
    !isPlainObject(value) ||
    value.format !== 'vorla-macro' ||
    value.version !== 2 ||
    !value.config
  ) {
    throw new Error(IMPORT_WRONG_KIND);
  }
  const appearance = isPlainObject(value.appearance) ? value.appearance : null;
  return { config: value.config, appearance };
}

/**
 * Reads and checks one picked file: the size first (a file over the limit is never read), then
 * UTF-8 text parsed as JSON (a parse failure gives the parser's own message), then the shape.
 * Every failure is thrown as an Error whose message is the text shown to the user.
 */
export async function readImportFile(file: Blob): Promise<ImportedFile> {
  if (file.size > IMPORT_SIZE_LIMIT) throw new Error(IMPORT_TOO_LARGE);
  let text: string;
  try {
    text = await file.text();
  } catch {
    // A file that was removed, changed or replaced after it was picked, a folder or a file
    // without read permission: the web view rejects with a NotFoundError or NotReadableError
    // whose message is the web view's stock text for that name ("The object can not be found
    // here.", "The I/O read operation failed.", or Chromium's longer ones), never the system's
    // reason. So the page says it in its own words. (A pipe never gets here: the web view
    // would wait in its open of it, so the native chooser refuses one before the page sees it.)
    throw new Error(IMPORT_UNREADABLE);
  }
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch (failure) {
    throw new Error(failure instanceof Error ? failure.message : String(failure));
  }
  return checkImportValue(value);
}
