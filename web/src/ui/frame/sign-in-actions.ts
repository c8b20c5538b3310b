// The sign-in dialog's actions: closing it, asking for a code with its resend countdown, and
// signing in. Only the dialog calls them, so they load with it.
import { checkAuth, sendCode, signIn, signInRefusal } from '../../sync';
import type { SignInForm } from './sign-in-form.svelte';

/** Seconds before another code may be asked for. */
export const CODE_COOLDOWN_SECONDS = 60;

/** The one-second interval of each dialog's countdown, while it runs. */
const countdownTimers = new WeakMap<SignInForm, ReturnType<typeof setInterval>>();

export function stopCountdown(form: SignInForm): void {
  clearInterval(countdownTimers.get(form));
  countdownTimers.delete(form);
}

function startCountdown(form: SignInForm): void {
  stopCountdown(form);
  const timer = setInterval(() => {
    const next = form.countdown - 1;
    if (next <= 0) {
      form.countdown = 0;
      stopCountdown(form);
    } else {
      form.countdown = next;
    }
  }, 1000);
  countdownTimers.set(form, timer);
}

/** Hides the dialog unless a request runs; the countdown stops where it is. */
export function closeSignIn(form: SignInForm): void {
  if (form.sending || form.signingIn) return;
  form.shown = false;
  stopCountdown(form);
}

/** Asks for a code to the typed number; none while one is asked for or the countdown runs. */
export async function askForCode(form: SignInForm): Promise<void> {
  const refused = signInRefusal(form.phone);
  if (refused !== null) {
    form.error = refused;
    return;
  }
  if (form.sending || form.countdown > 0) return;
  form.sending = true;
  form.error = '';
  const sent = await sendCode(form.phone);
  form.sending = false;
  if (!sent.ok) {
    form.error = sent.error?.message ?? '';
    return;
  }
  form.step = 'code';
  form.countdown = CODE_COOLDOWN_SECONDS;
  startCountdown(form);
}

/** Signs in with the typed number and code; on success the dialog closes and the session is checked. */
export async function submitSignIn(form: SignInForm): Promise<void> {
  if (form.signingIn) return;
  const { phone, code } = form;
  const refused = signInRefusal(phone, code);
  if (refused !== null) {
    form.error = refused;
    return;
  }
  form.signingIn = true;
  form.error = '';
  const result = await signIn(phone, code);
  form.signingIn = false;
  if (!result.ok) {
    form.error = result.error?.message ?? '';
    return;
  }
  form.countdown = 0;
  stopCountdown(form);
  form.shown = false;
  await checkAuth();
}
