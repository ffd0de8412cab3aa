import { dateText } from "../ui/dateFormats";

/** A list row's date and time, which a narrow column shows on two lines and never breaks inside either. */
export function When({ iso }: { iso: string }) {
  const d = new Date(iso);
  return (
    <>
      <span className="saleslog-day">{dateText(d, undefined, { dateStyle: "medium" })}</span>
      {", "}
      <span className="saleslog-time">{dateText(d, undefined, { timeStyle: "short" })}</span>
    </>
  );
}
