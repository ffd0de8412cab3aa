/** A count with its noun: "1 member", "3 members". `one` and `many` may carry the verb that agrees ("item goes"). */
export const counted = (n: number, one: string, many: string): string => `${n} ${n === 1 ? one : many}`;
