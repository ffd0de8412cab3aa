// The support form's topics, texts and message check. Pure.

export type SupportTopic = "problem" | "question" | "billing" | "idea";

export const SUPPORT_TOPICS: ReadonlyArray<[SupportTopic, string]> = [
  ["problem", "Something's not working"],
  ["question", "Question"],
  ["billing", "Billing"],
  ["idea", "Idea"],
];

export const SUPPORT_MESSAGE_MIN = 10;
export const SUPPORT_MESSAGE_MAX = 4000;

export const SUPPORT_COPY = {
  title: "Help and support",
  intro: "We reply to your email, usually within a day.",
  topic: "What's it about?",
  message: "Message",
  placeholder: "Tell us what happened, or what you need",
  send: "Send",
  sent: "Sent. We'll reply by email.",
  tooShort: `Write at least ${SUPPORT_MESSAGE_MIN} characters`,
  tooLong: `Keep it to at most ${SUPPORT_MESSAGE_MAX} characters`,
  noShop: "Pick a shop first",
  tooMany: "You've sent a lot today. Try again in an hour.",
  failed: "Couldn't send. Check your connection and try again.",
  cancel: "Cancel",
} as const;

/** Characters (code points) of the trimmed message. */
export const messageLength = (text: string): number => [...text.trim()].length;

/** What is wrong with the message; null when it may be sent. */
export function messageProblem(text: string): string | null {
  const n = messageLength(text);
  if (n < SUPPORT_MESSAGE_MIN) return SUPPORT_COPY.tooShort;
  if (n > SUPPORT_MESSAGE_MAX) return SUPPORT_COPY.tooLong;
  return null;
}
