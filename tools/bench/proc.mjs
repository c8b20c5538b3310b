// Process trees read from /proc, for the benchmarks that measure a program with every process
// it starts: which processes belong to it, their CPU time and their memory.
import { execFileSync } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';

/** Clock ticks per second, the unit of the CPU times in /proc/<pid>/stat. */
export const CLK_TCK = Number(execFileSync('getconf', ['CLK_TCK']).toString().trim()) || 100;

/** The fields of /proc/<pid>/stat after the command name (the state first), or null when it is gone. */
function statFields(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  } catch {
    return null;
  }
}

/** Every process now, with its parent and its CPU time (user + system) in clock ticks. */
export function processTable() {
  const table = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const fields = statFields(name);
    if (fields) table.set(Number(name), { ppid: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12]) });
  }
  return table;
}

/**
 * The processes of the tree under `rootPid`, the root included (when it still runs); with a
 * marker, also any process whose environment holds it (helpers that were reparented, such as a
 * crash handler).
 */
export function processTree(rootPid, marker = null, table = processTable()) {
  if (!(rootPid > 0)) return []; // no process: not the whole machine through pid 0's children
  const inTree = new Set([rootPid]);
  let grew = true;
  while (grew) {
    grew = false;
    for (const [pid, { ppid }] of table) if (!inTree.has(pid) && inTree.has(ppid)) { inTree.add(pid); grew = true; }
  }
  if (marker !== null) {
    for (const pid of table.keys()) {
      if (inTree.has(pid)) continue;
      try { if (readFileSync(`/proc/${pid}/environ`).includes(marker)) inTree.add(pid); } catch { /* gone or denied */ }
    }
  }
  return [...inTree].filter((pid) => table.has(pid));
}

/** The CPU time (user + system) of each process that still runs, in clock ticks. */
export function cpuTicks(pids) {
  const out = new Map();
  for (const pid of pids) {
    const fields = statFields(pid);
    if (fields) out.set(pid, Number(fields[11]) + Number(fields[12]));
  }
  return out;
}

/** The CPU time of every process of the tree under `rootPid`, the root included, in seconds. */
export function treeCpuSeconds(rootPid) {
  const table = processTable();
  return new Map(processTree(rootPid, null, table).map((pid) => [pid, table.get(pid).ticks / CLK_TCK]));
}

/** The CPU time (user + system) of one process in seconds; throws when it is gone. */
export function processCpuSeconds(pid) {
  const fields = statFields(pid);
  if (!fields) throw new Error(`process ${pid} is gone`);
  return (Number(fields[11]) + Number(fields[12])) / CLK_TCK;
}

/** The proportional set size of the processes together, in KiB. */
export function pssKiB(pids) {
  let sum = 0;
  for (const pid of pids) {
    try {
      const m = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
      if (m) sum += Number(m[1]);
    } catch { /* gone */ }
  }
  return sum;
}

/** The command name of a process; empty when it is gone. */
export function comm(pid) {
  try {
    return readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return '';
  }
}

/** The processes whose parent is `parent`. */
export function childrenOf(parent) {
  return [...processTable()].filter(([, { ppid }]) => ppid === parent).map(([pid]) => pid);
}

/** The processes of the tree under `root` whose command name starts with `prefix`. */
export function descendantsNamed(root, prefix) {
  return processTree(root).filter((pid) => comm(pid).startsWith(prefix));
}
