// The password suggested for an export's PDF.

/** The fewest characters a PDF's password may have, as the backend checks. */
export const EXPORT_PASSWORD_MIN = 10;

// Digits and capitals without I, L, O and U: 32 characters, so that a byte
// modulo 32 picks each one equally often.
const PASSWORD_ALPHABET = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

/** 16 random characters in four groups of four joined by "-" (19 in all). */
export function newExportPassword(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  const characters = Array.from(bytes, (byte) => PASSWORD_ALPHABET[byte % 32]);
  return [0, 4, 8, 12].map((start) => characters.slice(start, start + 4).join("")).join("-");
}

/** The password's trimmed length (UTF-16 units) reaches the minimum. */
export function exportPasswordLongEnough(password: string): boolean {
  return password.trim().length >= EXPORT_PASSWORD_MIN;
}
