// An instant as a datetime-local field shows it, on this computer's clock; "" for none.
const pad = (n: number) => String(n).padStart(2, "0");

export const dateTimeField = (d: Date | null): string =>
  d ? `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}T${pad(d.getHours())}:${pad(d.getMinutes())}` : "";
