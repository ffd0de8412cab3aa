/** The dialog that stands between the person and sign-out while changes are unsent (placeholder). */
export function SignOutDialog() {
  return null;
}
