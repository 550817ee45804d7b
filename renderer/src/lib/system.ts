// The operating system the page runs on, as the web view reports it. Texts that name the
// system ("Launch with Windows") name this one.

export function systemName(userAgent: string = typeof navigator === 'undefined' ? '' : navigator.userAgent): string {
  return /Windows/i.test(userAgent) ? 'Windows' : 'Linux';
}
