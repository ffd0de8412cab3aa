import { dateFormat } from "../ui/dateFormats";

/** A list row's date and time, which a narrow column shows on two lines and never breaks inside either. */
export function When({ iso }: { iso: string }) {
  const d = new Date(iso);
  return (
    <>
      <span className="saleslog-day">{dateFormat(undefined, { dateStyle: "medium" }).format(d)}</span>
      {", "}
      <span className="saleslog-time">{dateFormat(undefined, { timeStyle: "short" }).format(d)}</span>
    </>
  );
}
