// The two subjects of the legal dialog and their titles; the texts are in legal-texts.ts.

/** What the legal dialog shows: the privacy notice or the terms of service. */
export type LegalSubject = 'privacy' | 'service';

/** The dialog's label and heading for each subject. */
export const LEGAL_TITLES: Record<LegalSubject, string> = {
  privacy: '隐私说明',
  service: '用户协议',
};
