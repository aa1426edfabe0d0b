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
 * The same snapshot as `GetProcessListSnapshot()`, read in a worker thread so
 * that the event loop goes on meanwhile. One worker, started at the first
 * call, serves every call in turn; it keeps the process alive only while a
 * call is pending. Concurrent calls each get a snapshot of their own. Hosts
 * without worker threads (Node 7) resolve with a synchronous snapshot.
 */
export function GetProcessListSnapshotAsync(): Promise<number[]>;

/**
 * The process tree from a snapshot in the flat form (`list`, as
 * `GetProcessListSnapshot()` returns it; without it each helper takes a fresh
 * snapshot). Each reads the list once, in linear time. A parent id may name a
 * process that has ended and whose id was reused (on Windows the pairs cannot
 * tell such a parent from the real one, and it can even make a cycle): every
 * helper ends, lists no pid twice and never lists `pid` itself.
 */

/** The parent's pid, or undefined when `pid` is not listed. */
export function parentOf(pid: number, list?: ArrayLike<number>): number | undefined;

/** The direct children of `pid`, in list order. */
export function childrenOf(pid: number, list?: ArrayLike<number>): number[];

/** Every descendant of `pid`, breadth first (each after its own parent); [] when none. */
export function descendantsOf(pid: number, list?: ArrayLike<number>): number[];

/**
 * Parent, grandparent, ... up to the first pid whose own parent is not
 * listed (on Linux usually 0, the parent id of the kernel's first processes).
 */
export function ancestorsOf(pid: number, list?: ArrayLike<number>): number[];
