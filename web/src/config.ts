// Build settings shared with the desktop shell (config/build.json).
import build from '../../config/build.json';

/** The service's origin: scheme and host, no trailing slash. */
export const SERVICE_ORIGIN: string = build.serviceOrigin.replace(/\/+$/, '');
/** The support e-mail address shown in the privacy and terms texts. */
export const SUPPORT_EMAIL: string = build.supportEmail;
