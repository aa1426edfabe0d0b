/**
 * A snapshot of the process table as a flat list of numbers: for each process
 * its id, then its parent's id (`[pid0, ppid0, pid1, ppid1, ...]`), in the
 * order the system yields them. Every element is an integer from 0 to
 * 4294967295; the length is always even. A table that cannot be read gives an
 * empty array, never an exception. Arguments are ignored.
 *
 * On Linux the list comes from /proc: processes that end, or that the caller
 * may not see (hidepid), while the snapshot is taken are left out.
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
 * Every process, in the order the system yields them, read on this thread.
 * From the Node-API module (Node-API 8: Node 12.22, 14.17, 16 and later);
 * on a Node without Node-API it throws an Error with the code
 * TORV_NO_NODE_API; where no build of the module fits, one with the code
 * TORV_NATIVE_NOT_BUILT, and where one fits but does not load (no free
 * descriptor, say), TORV_NATIVE_LOAD_FAILED with the reason; both name the
 * files tried, and the next call tries again. A table that cannot be
 * read gives []. On Linux a process that ends, or that the caller may not see
 * (hidepid), while the table is read is left out.
 */
export function processTable(): ProcessInfo[];

/**
 * The same table, read on libuv's thread pool (the walk shared by several of
 * its threads), so that the event loop goes on meanwhile; no thread of its
 * own. Throws as `processTable()` does, synchronously.
 */
export function processTableAsync(): Promise<ProcessInfo[]>;

/**
 * The process tree from one look at the table: `list` as the flat pairs
 * (`GetProcessListSnapshot()`) or as a process table (`processTable()`);
 * without it each helper takes a fresh table (the flat pairs where the
 * process table module cannot be had). Each reads the list once, in linear
 * time. A parent id may name a process that has ended and whose id was
 * reused: on Windows a process keeps its exited parent's id, so the pairs
 * cannot tell a new holder of that id from the real parent, and it can even
 * make a cycle. A table can: a process whose parent id names a process that
 * started after it is not that one's child (equal start times keep the
 * edge). Every helper ends, lists no pid twice and never lists `pid` itself.
 * A `pid` that is not a finite number, a `list` whose length is not a whole
 * number from 0 to 2^53 - 1, or a table entry that is not a process, is a
 * TypeError.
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

/**
 * Signals `pid` and every process it started: from the process table (read
 * off the main thread), its descendants deepest first (each before its
 * parent), then one more look for children that processes of the tree
 * started meanwhile, and `pid` last. A process is signalled only while it is
 * the one the table listed (same id, same start time; on Linux through a
 * pidfd), so a process that ended and whose id went to another is never hit;
 * one that ended meanwhile is skipped. Resolves with the pids signalled, in
 * that order ([] when `pid` is not listed). When some could not be signalled
 * (EPERM: another user's), the rest are signalled all the same and the
 * promise rejects with an Error of code TORV_NOT_SIGNALLED that names each
 * with its reason (`failures`: { pid, errno, reason }; `signalled`: the
 * pids it did signal). `signal`: a name of os.constants.signals or a number
 * (0 checks without signalling); another value is a TypeError with the code
 * ERR_UNKNOWN_SIGNAL, and a `pid` that is not a finite number a TypeError;
 * both are thrown, as is what `processTable()` throws where the process table
 * module cannot be had.
 */
export function killTree(pid: number, signal?: string | number): Promise<number[]>;
