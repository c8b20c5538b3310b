// Types of proc.mjs.
export declare const CLK_TCK: number;
export declare function processTable(): Map<number, { ppid: number; ticks: number }>;
export declare function processTree(rootPid: number, marker?: string | null, table?: Map<number, { ppid: number; ticks: number }>): number[];
export declare function cpuTicks(pids: number[]): Map<number, number>;
export declare function treeCpuSeconds(rootPid: number): Map<number, number>;
export declare function processCpuSeconds(pid: number): number;
export declare function pssKiB(pids: number[]): number;
export declare function comm(pid: number): string;
export declare function childrenOf(parent: number): number[];
export declare function descendantsNamed(root: number, prefix: string): number[];
