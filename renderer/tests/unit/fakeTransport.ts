import { vi } from 'vitest';
import type { ShellTransport } from '../../src/transport';

// The engine's status as the shell sends it when all is well: ready, disarmed, idle.
export function readyStatus(config: unknown) {
  return {
    config,
    armed: null,
    running: false,
    ready: true,
    error: '',
    warning: '',
    lastRun: null,
    focused: true,
  };
}

type Reply = { value: unknown } | { reject: unknown } | { throws: unknown };

// A transport whose answers a test sets by command name; calls are recorded.
export function fakeTransport(replies: Record<string, Reply> = {}) {
  const handlers: ((payload: unknown) => void)[] = [];
  let resolveListen: ((fn: () => void) => void) | null = null;
  let rejectListen: ((reason: unknown) => void) | null = null;
  const unlisten = vi.fn();
  // Commands whose answers wait for release(); each waiting call answers the reply set then.
  const held = new Map<string, (() => void)[]>();
  const answer = (cmd: string): Promise<unknown> => {
    const reply = transport.replies[cmd] ?? { value: null };
    if ('throws' in reply) throw reply.throws;
    if ('reject' in reply) return Promise.reject(reply.reject);
    return Promise.resolve(JSON.parse(JSON.stringify(reply.value ?? null)));
  };
  const transport: ShellTransport & {
    emit(payload: unknown): void;
    establish(): void;
    failListen(): void;
    hold(cmd: string): void;
    release(cmd: string): void;
    unlisten: typeof unlisten;
    replies: Record<string, Reply>;
  } = {
    marker: 'vorla-shell-1',
    replies,
    invoke: vi.fn((cmd: string) => {
      const waiting = held.get(cmd);
      if (waiting) {
        return new Promise((resolve, reject) => {
          waiting.push(() => {
            try {
              answer(cmd).then(resolve, reject);
            } catch (reason) {
              reject(reason);
            }
          });
        });
      }
      return answer(cmd);
    }),
    hold(cmd) {
      if (!held.has(cmd)) held.set(cmd, []);
    },
    release(cmd) {
      const waiting = held.get(cmd) ?? [];
      held.delete(cmd);
      for (const settle of waiting) settle();
    },
    listen: vi.fn((_event: string, handler: (payload: unknown) => void) => {
      handlers.push(handler);
      return new Promise<() => void>((resolve, reject) => {
        resolveListen = resolve;
        rejectListen = reject;
      });
    }),
    emit(payload) {
      for (const handler of handlers) handler(payload);
    },
    establish() {
      resolveListen?.(unlisten);
    },
    failListen() {
      rejectListen?.(new Error('no events'));
    },
    unlisten,
  };
  return transport;
}

export const flush = () => new Promise((resolve) => setTimeout(resolve, 0));
