import type { EventEmitter } from "events";

/**
 * A snapshot of the process table as a flat list of numbers: for each process
 * its id, then its parent's id (`[pid0, ppid0, pid1, ppid1, ...]`), in the
 * order the system yields them. Every element is an integer from 0 to
 * 4294967295; the length is always even. A table that cannot be read gives an
 * empty array, never an exception. Arguments are ignored.
 *
 * On Linux the list comes from /proc: processes that end, or that the caller
 * may not see (hidepid), while the snapshot is taken are left out. On macOS it
 * comes from one sysctl of every process's record, on Windows from a Tool Help
 * snapshot.
 */
export function GetProcessListSnapshot(): number[];

/**
 * The affinity mask of block `index` of `count` logical processors (bits
 * index*count up to (index+1)*count - 1, wrapping past bit 63), as a decimal
 * string that holds every 64-bit value exactly.
 *
 * Both arguments are converted with ToInt32 and then sign-extended to 64 bits,
 * so -1 stands for 18446744073709551615. Returns undefined, converting
 * nothing, when either argument is missing or undefined; an exception thrown
 * while converting an argument reaches the caller.
 *
 * Each call that computes a mask writes four lines to the process's standard
 * output, past `process.stdout`: index, count, mask, mask, each a bare
 * decimal number.
 * - Linux: straight to descriptor 1 during the call, one write per line; on a
 *   full pipe the call waits for the reader, so no line is lost; a reader
 *   that has gone away ends the writing quietly.
 * - Windows: through the module's own C runtime stream. On a console they
 *   appear during the call; on a pipe or a file they collect in its 4 KiB
 *   buffer and are written when it fills or when the process exits normally.
 */
export function CreateAffinityMask(index: number, count: number): string;
export function CreateAffinityMask(index?: unknown, count?: unknown): string | undefined;

/**
 * The same snapshot as `GetProcessListSnapshot()`, read on libuv's thread pool
 * (by the process table module, as `processTableAsync()` reads its table) so
 * that the event loop goes on meanwhile; no thread of its own. Concurrent
 * calls each get a snapshot of their own. Where that module cannot be had
 * (Node 7, a platform or build without it) it resolves with a synchronous
 * snapshot.
 */
export function GetProcessListSnapshotAsync(): Promise<number[]>;

/** One process of the table. */
export interface ProcessInfo {
  pid: number;
  /** The parent's pid, as the system gives it (see the tree helpers for what it may name). */
  ppid: number;
  /**
   * When the process started, in milliseconds since the Unix epoch. On Linux
   * the boot time (read once per process) plus field 22 of /proc/PID/stat,
   * in 10 ms steps; on Windows the creation time.
   */
  startTime: number;
  /**
   * Its name as the system gives it, not made safe for a terminal. On Linux
   * the whole name where the kernel kept 15 bytes of it (from the executable
   * or argv[0], as proclist shows it); on Windows the image name.
   */
  name: string;
}

/**
 * The fields a table may carry besides pid, ppid, startTime and name, each
 * asked for by name (`options.fields`) and read only then. A value that
 * cannot be read (another user's process, a protected one, a field the
 * platform does not have) is null, never an error.
 */
export interface ProcessFields {
  /**
   * The arguments, the program first. Linux: /proc/PID/cmdline, [] where it
   * is empty (kernel threads, zombies, a program started with none);
   * Windows: the command line split by CommandLineToArgvW's rules; macOS:
   * sysctl's KERN_PROCARGS2 (null for zombies).
   */
  argv: string[] | null;
  /** Windows: the command line as given; Linux, macOS: argv joined by spaces. */
  commandLine: string | null;
  /** The executable's full path (Linux: without the kernel's " (deleted)"). */
  exe: string | null;
  /**
   * The working directory (Linux: /proc/PID/cwd; macOS: proc_pidinfo's
   * PROC_PIDVNODEPATHINFO; Windows: the process parameters' current directory).
   */
  cwd: string | null;
  /** Linux, macOS: the real uid; Windows: null. */
  uid: number | null;
  /** Linux, macOS: the user database's name for uid; Windows: DOMAIN\name of the process's token. */
  user: string | null;
  /** Resident and virtual size, in bytes (Windows: working set and virtual size). */
  memory: { rss: number; virtual: number } | null;
  /** CPU time since the process started, in milliseconds. */
  cpuTime: { user: number; system: number } | null;
  threads: number | null;
  /**
   * Linux: the stat line's letter (R, S, D, Z, T, t, I, ...); macOS: p_stat's
   * (R for any live process not stopped, T, Z, I while forked); Windows: null.
   */
  state: string | null;
}

export type FieldName = keyof ProcessFields;

export interface TableOptions<F extends FieldName = never> {
  /** Each adds the property of that name to every entry; another name is a TypeError. */
  fields?: readonly F[];
}

/** An entry with the fields `F`. */
export type ProcessEntry<F extends FieldName = never> = ProcessInfo & Pick<ProcessFields, F>;

/**
 * A table with the fields `F`; one read with cpuTime also carries `readAt`
 * (not enumerable): when it was read, in milliseconds of a steady clock.
 */
export type ProcessTable<F extends FieldName = never> = ProcessEntry<F>[] &
  ('cpuTime' extends F ? { readonly readAt: number } : unknown);

/**
 * Every process, in the order the system yields them, read on this thread.
 * From the Node-API module (Node-API 8: Node 12.22, 14.17, 16 and later);
 * on a Node without Node-API it throws an Error with the code
 * TORV_NO_NODE_API; where no build of the module fits, one with the code
 * TORV_NATIVE_NOT_BUILT, and where one fits but does not load (no free
 * descriptor, say), TORV_NATIVE_LOAD_FAILED with the reason; both name the
 * files tried, and the next call tries again. A table that cannot be read
 * (too few file descriptors, no /proc) is an Error with the code
 * TORV_TABLE_UNREADABLE and the system's `errno`, never []. On Linux a
 * process that ends, or that the caller may not see (hidepid), while the
 * table is read is left out.
 */
export function processTable(): ProcessInfo[];
export function processTable<F extends FieldName = never>(options?: TableOptions<F>): ProcessTable<F>;

/**
 * The same table, read on libuv's thread pool (a large table's walk shared by
 * as many of its threads as processors are free), so that the event loop goes
 * on meanwhile; no thread of its own. Rejects with what `processTable()`
 * throws.
 */
export function processTableAsync(): Promise<ProcessInfo[]>;
export function processTableAsync<F extends FieldName = never>(options?: TableOptions<F>): Promise<ProcessTable<F>>;

/**
 * The entry of process `pid` as the table would give it, read alone;
 * undefined only when no process has that id: a read that fails throws as
 * `processTable()` does (TORV_TABLE_UNREADABLE with `errno`). A `pid` that
 * is not a finite number is a TypeError (ERR_INVALID_ARG_TYPE).
 */
export function processInfo<F extends FieldName = never>(pid: number, options?: TableOptions<F>):
  ProcessEntry<F> | undefined;

/**
 * Each process's CPU use between two tables read with cpuTime: a Map from pid
 * to the percentage of one processor it used (as top gives it: up to 100
 * times the number of processors). A process is matched by pid and start
 * time, so one whose id was reused is left out, as are processes missing
 * from either table or whose cpuTime is null. A table without readAt (an
 * array made from one by filter or map has none) is a TypeError
 * (ERR_INVALID_ARG_TYPE) that says so; `after` not read after `before` a
 * RangeError (ERR_OUT_OF_RANGE).
 */
export function cpuPercent(
  before: ArrayLike<ProcessEntry<'cpuTime'>> & { readonly readAt: number },
  after: ArrayLike<ProcessEntry<'cpuTime'>> & { readonly readAt: number },
): Map<number, number>;

/**
 * The process tree from one look at the table: `list` as the flat pairs
 * (`GetProcessListSnapshot()`) or as a process table (`processTable()`);
 * without it each helper takes a fresh table (the flat pairs where this host
 * has no process table module) and throws what `processTable()` throws:
 * never an answer from a table that could not be read. Each reads the list once, in linear
 * time. A parent id may name a process that has ended and whose id was
 * reused: on Windows a process keeps its exited parent's id, so the pairs
 * cannot tell a new holder of that id from the real parent, and it can even
 * make a cycle. A table can: a process whose parent id names a process that
 * started after it is not that one's child (equal start times keep the
 * edge). Every helper ends, lists no pid twice and never lists `pid` itself.
 * A `pid` that is not a finite number, a `list` that is not one, or a table
 * entry that is not a process, is a TypeError (ERR_INVALID_ARG_TYPE); a
 * length that is not a whole number from 0 to 2^53 - 1 a RangeError
 * (ERR_OUT_OF_RANGE).
 */

/**
 * The parent's pid, or undefined when `pid` is not listed or (in a table)
 * when the process of its parent id started after it.
 */
export function parentOf(pid: number, list?: ArrayLike<number> | ArrayLike<ProcessInfo>): number | undefined;

/** The direct children of `pid`, in list order. */
export function childrenOf(pid: number, list?: ArrayLike<number> | ArrayLike<ProcessInfo>): number[];

/** Every descendant of `pid`, breadth first (each after its own parent); [] when none. */
export function descendantsOf(pid: number, list?: ArrayLike<number> | ArrayLike<ProcessInfo>): number[];

/**
 * Parent, grandparent, ... up to the first pid whose own parent is not
 * listed (on Linux usually 0, the parent id of the kernel's first processes),
 * or in a table up to the last one whose parent started before it.
 */
export function ancestorsOf(pid: number, list?: ArrayLike<number> | ArrayLike<ProcessInfo>): number[];

/** What killTree resolves with: the pids signalled, in that order. */
export interface SignalledTree extends Array<number> {
  /**
   * Members sent a stop that had not stopped a second later, when they were
   * signalled (an uninterruptible wait, as a vfork parent's or a process's
   * on a hung mount): what they start after the last read may be left. Not
   * enumerable; always [] on Windows.
   */
  readonly notStopped: number[];
}

/**
 * Signals `pid` and every process it started, from the process table (read
 * off the main thread; no wait holds the event loop). On Linux and macOS the
 * tree is stopped first, from the top (SIGSTOP), the table read again until
 * no member is new and each is seen stopped, then each signalled deepest
 * first (each before its parent) and `pid` last, and continued: a tree
 * cannot grow while it is ended. What it stopped is continued however the
 * caller ends (process.exit, an exception, a signal, SIGKILL, a worker's
 * terminate()): a small process per thread (/bin/sh) outlives the caller for
 * that. A member that its user had stopped is neither stopped nor
 * continued. On Windows the tree is not suspended: each read's new members
 * are terminated at once, deepest first, until a read finds none new and
 * every one has ended, so what started meanwhile follows `pid`. Zombies and
 * kernel threads take no signal and are not members. A process is signalled
 * only while it is the one the table listed (same id, same start time; on
 * Linux through a pidfd), so a process that ended and whose id went to
 * another is never hit; one that ended meanwhile is skipped. Resolves with
 * the pids signalled, in that order ([] when `pid` is not listed), and
 * `notStopped`. Rejects
 * with TORV_NOT_SIGNALLED when some could not be signalled (`failures`:
 * { pid, errno, reason }; `signalled`; `notStopped`), the rest signalled all the same;
 * TORV_CALLER_IN_TREE when `pid` is this process or one of its ancestors;
 * TORV_FOREIGN_PROC on Linux when /proc is another pid namespace's;
 * what `processTable()` throws; a TypeError (ERR_INVALID_ARG_TYPE) for a
 * `pid` that is not a finite number, and one with the code ERR_UNKNOWN_SIGNAL for a `signal` that is not
 * a name of os.constants.signals or a number of the platform's signals
 * (null and undefined are SIGTERM; 0 checks without signalling or stopping).
 */
export function killTree(pid: number, signal?: string | number | null, options?: KillOptions): Promise<SignalledTree>;

export interface KillOptions {
  /**
   * Milliseconds to wait, after the signal, for every member signalled to
   * end; then SIGKILL goes to those still there (each only while it is the
   * same process; on Windows, where the signal ended them already, it only
   * waits), and the call resolves once all have ended. A member that has not
   * ended a second after SIGKILL is named in a rejection of code
   * TORV_NOT_ENDED (`pids`).
   */
  timeout?: number;
}

/** A process as the table names it: its id, and its start time, which tells a reused id apart. */
export interface ProcessTarget {
  pid: number;
  startTime: number;
}

export interface WaitOptions {
  /** Milliseconds; then the promise rejects with the code TORV_TIMEOUT (and `pid`, `timeout`). */
  timeout?: number;
  /** Aborting rejects the promise with an AbortError (name 'AbortError', code 'ABORT_ERR', cause the reason). */
  signal?: AbortSignal;
}

/**
 * Resolves once the process has ended, any process, not only a child:
 * `target` is a pid (the process that holds it now) or an entry of a table
 * (`{ pid, startTime }`), in which case a pid that now names a process of
 * another start time has ended already. Resolves at once (on a later turn)
 * for a process that is not there; a zombie has ended. While it is pending it
 * keeps the event loop alive, as a child's 'exit' does; once settled it holds
 * nothing. Linux: a pidfd polled by the event loop (before kernel 5.3, or
 * where a seccomp filter refuses pidfd_open: the process read again every
 * 10 ms); macOS: kqueue; Windows: a process handle. A pid that is there but
 * cannot be read (too few descriptors, hidepid) rejects with
 * TORV_TABLE_UNREADABLE: its start time is unknown.
 */
export function waitForExit(target: number | ProcessTarget, options?: WaitOptions): Promise<void>;

export interface WatchOptions<F extends FieldName = never> extends TableOptions<F> {
  /** Milliseconds between two reads of the table (1000 unless given). */
  interval?: number;
}

/** The events of `watchProcesses`: each with the process's entry, as the table gives it. */
export interface ProcessWatcher<F extends FieldName = never> extends EventEmitter {
  on(event: 'start' | 'exit', listener: (entry: ProcessEntry<F>) => void): this;
  on(event: 'error', listener: (error: Error) => void): this;
  once(event: 'start' | 'exit', listener: (entry: ProcessEntry<F>) => void): this;
  once(event: 'error', listener: (error: Error) => void): this;
  /** Stops the reads; no event follows. */
  close(): void;
}

/**
 * Reads the table every `options.interval` ms (off the main thread) and
 * compares it with the one before: 'start' for each process that is new,
 * 'exit' for each that is gone (exits first); a process is its id and start
 * time, so a reused id is an exit and a start; a zombie has exited. The
 * first table is what the events compare with. A read that fails is an
 * 'error' event (the reads go on). It keeps the event loop alive until
 * close().
 */
export function watchProcesses<F extends FieldName = never>(options?: WatchOptions<F>): ProcessWatcher<F>;

/** TCP's states, as netstat and `ss -o state` name them. */
export type TcpState =
  | 'ESTABLISHED'
  | 'SYN_SENT'
  | 'SYN_RECV'
  | 'FIN_WAIT1'
  | 'FIN_WAIT2'
  | 'TIME_WAIT'
  | 'CLOSE'
  | 'CLOSE_WAIT'
  | 'LAST_ACK'
  | 'LISTEN'
  | 'CLOSING';

/** One socket and one process that holds it. */
export interface SocketEntry {
  protocol: 'tcp' | 'udp';
  family: 4 | 6;
  /** As Node's net writes it: '127.0.0.1', '::1', '::' (any), '::ffff:127.0.0.1'. */
  localAddress: string;
  localPort: number;
  /** null where the socket is not connected (a listener, an unconnected UDP socket). */
  remoteAddress: string | null;
  remotePort: number | null;
  /** TCP's state; null for UDP. */
  state: TcpState | null;
  /**
   * The holder; null where it cannot be seen: another user's process to a
   * caller without privilege, a socket no process holds (TIME_WAIT), and on
   * Wine every TCP socket.
   */
  pid: number | null;
  /** The socket's owner as the system gives it (Linux, macOS); null on Windows. */
  uid: number | null;
}

/** Filters of the socket table; another property is a TypeError. */
export interface SocketOptions {
  /** The local or the remote port (0 to 65535). */
  port?: number;
  /** The holder's pid: only its sockets. */
  pid?: number;
  protocol?: 'tcp' | 'udp';
  /** TCP sockets in that state alone. */
  state?: TcpState;
}

/**
 * Every TCP and UDP socket of this network namespace (IPv4 and IPv6), one
 * entry per socket and holder (a socket shared by a forked server's
 * processes gives one per process), read on this thread. Linux: the kernel's
 * socket diagnostics (netlink), /proc/net where that is refused, the holders
 * from /proc/PID/fd; Windows: GetExtendedTcpTable and GetExtendedUdpTable;
 * macOS: each process's descriptors (another user's only as root). A filter
 * asks the kernel for the port's sockets alone where it can. A bad option is
 * a TypeError (ERR_INVALID_ARG_TYPE, ERR_INVALID_ARG_VALUE) or RangeError
 * (ERR_OUT_OF_RANGE); a table that cannot be read an Error with the code
 * TORV_SOCKETS_UNREADABLE and the system's `errno`. From the Node-API module,
 * as processTable is.
 */
export function socketTable(options?: SocketOptions): SocketEntry[];

/** socketTable read on libuv's thread pool. */
export function socketTableAsync(options?: SocketOptions): Promise<SocketEntry[]>;
