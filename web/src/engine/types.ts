// The records of worked days that the engine's modules share: the work log, its entries and the
// rates each entry was priced at.

/** The rates that price one recorded day. */
export interface BillingSnapshot {
  /** Base hourly rate, yuan. */
  regularHourly: number;
  /** Overtime hourly rate of that date, yuan. */
  overtimeHourly: number;
  /** The date was not a working day. */
  rest: boolean;
  /** Effective minutes of a full working day. */
  dailyMinutes: number;
  /** True when the minutes were typed; false when sampled automatically. Set by the storage service. */
  manual?: boolean;
}

/** One worked day of the work log (the log maps date keys to entries). */
export interface WorkLogEntry {
  minutes: number;
  /** Milliseconds since the epoch of the last write. */
  updatedAt: number;
  /** Absent: the day is priced at the current base rate. */
  billing?: BillingSnapshot;
  /** The service's revision of the day. */
  revision?: number | string;
  /** Milliseconds since the epoch of the last local change. */
  modifiedAt?: number;
}

/** The work log: date key to entry. */
export type WorkLog = Record<string, WorkLogEntry>;
