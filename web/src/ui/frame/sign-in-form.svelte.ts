// The sign-in dialog's state: whether it is shown, the phone and code fields, the step, the
// requests under way, the resend countdown and the error line (shown by the sign-in bar too). The
// page keeps one for as long as it lives, so the fields keep their texts between openings; the
// dialog's requests (./sign-in-actions) load with the dialog.

export type SignInStep = 'phone' | 'code';

export interface SignInForm {
  /** Whether the dialog is shown. */
  shown: boolean;
  /** The phone field's text, as typed. */
  phone: string;
  /** The code field's text, as typed. */
  code: string;
  step: SignInStep;
  /** True while a code request runs. */
  sending: boolean;
  /** True while a sign-in request runs. */
  signingIn: boolean;
  /** Seconds until another code may be asked for. */
  countdown: number;
  /** The error line; empty hides it. */
  error: string;
  /** Shows the phone step; the fields keep their last texts. */
  open(): void;
}

/** A sign-in dialog's state, closed, with empty fields; each member is observed on its own. */
export function createSignInForm(): SignInForm {
  const form: SignInForm = $state({
    shown: false,
    phone: '',
    code: '',
    step: 'phone',
    sending: false,
    signingIn: false,
    countdown: 0,
    error: '',
    open() {
      form.step = 'phone';
      form.error = '';
      form.countdown = 0;
      form.shown = true;
    },
  });
  return form;
}

/** The page's one sign-in dialog, opened from the sign-in bar and drawn by the frame. */
export const signInForm = createSignInForm();
