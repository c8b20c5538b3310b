// The sign-in dialog's state: whether it is shown, the phone and code fields, the step, the
// requests under way, the resend countdown and the error line (shown by the sign-in bar too).
import { checkAuth, sendCode, signIn, signInRefusal } from '../../sync';

export type SignInStep = 'phone' | 'code';

/** Seconds before another code may be asked for. */
export const CODE_COOLDOWN_SECONDS = 60;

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

  #timer: ReturnType<typeof setInterval> | null = null;

  /** Shows the phone step; the fields keep their last texts. */
  open(): void {
    this.step = 'phone';
    this.error = '';
    this.countdown = 0;
    this.shown = true;
  }

  /** Hides the dialog unless a request runs; the countdown stops where it is. */
  close(): void {
    if (this.sending || this.signingIn) return;
    this.shown = false;
    this.stopCountdown();
  }

  stopCountdown(): void {
    if (this.#timer !== null) {
      clearInterval(this.#timer);
      this.#timer = null;
    }
  }

  #startCountdown(): void {
    this.stopCountdown();
    this.#timer = setInterval(() => {
      const next = this.countdown - 1;
      if (next <= 0) {
        this.countdown = 0;
        this.stopCountdown();
      } else {
        this.countdown = next;
      }
    }, 1000);
  }

  /** Asks for a code to the typed number; none while one is asked for or the countdown runs. */
  async sendCode(): Promise<void> {
    const refused = signInRefusal(this.phone);
    if (refused !== null) {
      this.error = refused;
      return;
    }
    if (this.sending || this.countdown > 0) return;
    this.sending = true;
    this.error = '';
    const sent = await sendCode(this.phone);
    this.sending = false;
    if (!sent.ok) {
      this.error = sent.error;
      return;
    }
    this.step = 'code';
    this.countdown = CODE_COOLDOWN_SECONDS;
    this.#startCountdown();
  }

  /** Signs in with the typed number and code; on success the dialog closes and the session is checked. */
  async submit(): Promise<void> {
    if (this.signingIn) return;
    const { phone, code } = this;
    const refused = signInRefusal(phone, code);
    if (refused !== null) {
      this.error = refused;
      return;
    }
    this.signingIn = true;
    this.error = '';
    const result = await signIn(phone, code);
    this.signingIn = false;
    if (!result.ok) {
      this.error = result.error;
      return;
    }
    this.countdown = 0;
    this.stopCountdown();
    this.shown = false;
    await checkAuth();
  }
}

/** The page's one sign-in dialog, opened from the sign-in bar and drawn by the frame. */
export const signInForm = new SignInForm();
