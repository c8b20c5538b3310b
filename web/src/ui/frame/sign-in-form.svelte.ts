// The sign-in dialog's state: whether it is shown, the phone and code fields, the step, the
// requests under way, the resend countdown and the error line (shown by the sign-in bar too). The
// page keeps one for as long as it lives, so the fields keep their texts between openings; the
// dialog's requests (./sign-in-actions) load with the dialog.

export type SignInStep = 'phone' | 'code';

export class SignInForm {
  /** Whether the dialog is shown. */
  shown = $state(false);
  /** The phone field's text, as typed. */
  phone = $state('');
  /** The code field's text, as typed. */
  code = $state('');
  step = $state<SignInStep>('phone');
  /** True while a code request runs. */
  sending = $state(false);
  /** True while a sign-in request runs. */
  signingIn = $state(false);
  /** Seconds until another code may be asked for. */
  countdown = $state(0);
  /** The error line; empty hides it. */
  error = $state('');

  /** Shows the phone step; the fields keep their last texts. */
  open(): void {
    this.step = 'phone';
    this.error = '';
    this.countdown = 0;
    this.shown = true;
  }
}

/** The page's one sign-in dialog, opened from the sign-in bar and drawn by the frame. */
export const signInForm = new SignInForm();
