// Reading a number field. A number field whose text the web view cannot read as a number (under
// a German locale "1.234,5", elsewhere "1e" or "--5") reports an empty value with
// `validity.badInput` set; taken as it is, that empty value would read as an empty field.

/** What a number field holds: its value, or bad input, a text that is neither a number nor empty. */
export type NumberFieldReading = { bad: false; value: string } | { bad: true };

/**
 * The field's value, or bad input when the web view could not read its text as a number. A field
 * that is not a number field (a text field) is read as its text.
 */
export function readNumberField(input: HTMLInputElement): NumberFieldReading {
  return input.validity.badInput ? { bad: true } : { bad: false, value: input.value };
}
