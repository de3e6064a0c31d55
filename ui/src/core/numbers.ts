// Cuts a text into plain runs and number runs, so numbers get tabular figures and private mode.

export interface Run {
  text: string;
  number: boolean;
}

const NUMBER_RUN = /[+\u2212-]?\d(?:[\d\u00a0 .,:/\u2013]*\d)?(?:\u00a0?[₽$€¥₸%])?/g;

export function numberRuns(text: string): Run[] {
  const runs: Run[] = [];
  let last = 0;
  for (const match of text.matchAll(NUMBER_RUN)) {
    const at = match.index ?? 0;
    if (at > last) runs.push({ text: text.slice(last, at), number: false });
    runs.push({ text: match[0], number: true });
    last = at + match[0].length;
  }
  if (last < text.length) runs.push({ text: text.slice(last), number: false });
  return runs;
}
